# The object of one usual build with its function alone: the object as
# compiled is linked relocatably with sections collected away as a linker
# does, from the function's own symbol, which is read off the object by its
# name, whatever the compiler mangled it to. Fails unless the function is
# there, once, before and after.
#   cmake -DNM=... -DLINKER=<compiler;options...> -DFUNCTION=<name> -DINPUT=<object>
#         -DOUTPUT=<object> -P keep_function.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../../test/run_tool.cmake)

# The mangled names of the functions named FUNCTION at namespace scope that
# <object> defines: _Z, the name's length, the name, its parameters' types.
string(LENGTH "${FUNCTION}" length)
function(defined_functions object out)
  run(symbols "${NM}" --defined-only --format=posix "${object}")
  string(REGEX MATCHALL "(^|\n)_Z${length}${FUNCTION}[A-Za-z0-9_]* [Tt] " found "${symbols}")
  list(TRANSFORM found REPLACE "^\n?([^ ]+) .*$" "\\1")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

defined_functions("${INPUT}" mangled)
list(LENGTH mangled count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${INPUT} defines ${count} functions named ${FUNCTION}: ${mangled}")
endif()
run(ignored ${LINKER} -r -nostdlib -Wl,--gc-sections -Wl,--entry=${mangled} "${INPUT}" -o "${OUTPUT}")
defined_functions("${OUTPUT}" kept)
if(NOT kept STREQUAL mangled)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${OUTPUT} lost ${mangled}: it defines ${kept}")
endif()
