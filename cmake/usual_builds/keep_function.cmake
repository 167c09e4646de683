# The object of one usual build with its function alone: the object as
# compiled is linked relocatably with sections collected away as a linker
# does, from the function's own symbol, which is read off the object by its
# name, whatever the compiler mangled it to. Fails unless the function is
# there, once, before and after, and the sections kept for the target's ABI
# (below) are there after.
#   cmake -DNM=... -DREADELF=... -DLINKER=<compiler;options...> -DFUNCTION=<name> -DINPUT=<object>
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

# Sections that carry a flag of the operating system's or the processor's
# range (readelf's o and p) belong to the target's ABI, and the collection
# does not read those flags: MIPS marks .MIPS.options, where the link writes
# the gp value that the object's gp-relative relocations are then reckoned
# from, as not to be stripped, and without it the final link reckons them
# from 0. Such a section stays, unless it holds code, goes with another
# section or is meant to be dropped. The names come from readelf's list:
#   [ 9] .MIPS.options MIPS_OPTIONS 0000000000000000 000080 000028 01 Ao 0 0 8
function(abi_sections object out)
  run(headers "${READELF}" --wide --section-headers "${object}")
  # Without the brackets, which CMake's lists would read as quoting.
  string(REGEX REPLACE "[][]" " " headers "${headers}")
  set(field "[^ \n]+ +")
  set(line "\n +[0-9]+ +(${field})${field}${field}${field}${field}${field}([A-Za-z]*) +[0-9]+ +[0-9]+ +[0-9]+")
  string(REGEX MATCHALL "${line}" lines "${headers}")
  set(names "")
  foreach(section IN LISTS lines)
    string(REGEX MATCH "${line}" section "${section}")
    string(STRIP "${CMAKE_MATCH_1}" name)
    if(CMAKE_MATCH_2 MATCHES "[op]" AND NOT CMAKE_MATCH_2 MATCHES "[XLGE]")
      list(APPEND names ${name})
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

abi_sections("${INPUT}" abi)
set(script "")
if(abi)
  set(statements "")
  foreach(section IN LISTS abi)
    string(APPEND statements "  ${section} : { KEEP(*(${section})) }\n")
  endforeach()
  # -T with INSERT adds to the linker's own script rather than replacing it.
  file(WRITE "${OUTPUT}.ld" "SECTIONS\n{\n${statements}}\nINSERT AFTER .text;\n")
  set(script "-Wl,-T,${OUTPUT}.ld")
endif()
run(ignored ${LINKER} -r -nostdlib -Wl,--gc-sections -Wl,--entry=${mangled} ${script} "${INPUT}" -o "${OUTPUT}")
defined_functions("${OUTPUT}" kept)
if(NOT kept STREQUAL mangled)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${OUTPUT} lost ${mangled}: it defines ${kept}")
endif()
abi_sections("${OUTPUT}" kept)
if(NOT kept STREQUAL abi)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${OUTPUT} lost sections of the target's ABI: it has ${kept} of ${abi}")
endif()
