# isPalindrome as distributions and users build it: g++ and clang++, at -O2
# and -O3. Each is an object of its own, its function renamed
# isPalindrome_<compiler>_<level>_<copy>: the read tests check these very
# objects, and the benchmark measures them side by side, each copy linked at
# a place of its own. Each is compiled with this build's flags first and its
# own level after, so that the level wins and the caller's flags reach it;
# never sanitized, since memcheck runs them and the benchmark times them,
# without assertions, as shipped, and with any debugging information in
# DWARF 4, which valgrind 3.19 reads whatever the compiler.
#
#   usual_builds(<var>)      the builds' names, such as gxx_O2_1, in order
#   usual_build(<name> [SYMBOL <var>] [LABEL <var>] [COPY <var>] [OBJECT <var>])
#                            one build's function name, its label ("g++ -O2"),
#                            its copy (1 or 2) and its object file
#
# Targets that link an object depend on the target usual_builds, which holds
# the objects' rules. A cross build has only the compiler of its own family:
# the other one would build for this machine.
include_guard(GLOBAL)

function(usual_builds out)
  get_property(names GLOBAL PROPERTY palindrome_usual_builds)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(usual_build name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SYMBOL;LABEL;COPY;OBJECT" "")
  get_property(entry GLOBAL PROPERTY palindrome_usual_build_${name})
  if(NOT entry)
    message(FATAL_ERROR "usual_build: no usual build named ${name}")
  endif()
  foreach(field IN ITEMS SYMBOL LABEL COPY OBJECT)
    list(POP_FRONT entry value)
    if(arg_${field})
      set(${arg_${field}} "${value}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# The build's own flags, as CMake puts them on a compile line: the language
# flags, the build type's, then the options every target here gets.
function(_usual_build_flags out)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
      string(TOUPPER ${config} upper)
      separate_arguments(config_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_${upper}}")
      list(JOIN config_flags "$<SEMICOLON>" config_flags)
      list(APPEND flags "$<$<CONFIG:${config}>:${config_flags}>")
    endforeach()
  elseif(CMAKE_BUILD_TYPE)
    string(TOUPPER ${CMAKE_BUILD_TYPE} upper)
    separate_arguments(config_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_${upper}}")
    list(APPEND flags ${config_flags})
  endif()
  get_property(options DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
  list(APPEND flags ${options})
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

_usual_build_flags(usual_build_flags)
set(usual_build_own_flags -std=c++${CMAKE_CXX_STANDARD} -fPIE -DNDEBUG -fno-sanitize=all -gdwarf-4)
get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(multi_config)
  set(usual_build_dir ${PROJECT_BINARY_DIR}/usual_builds/$<CONFIG>)
else()
  # Ninja makes an output's folder; make does not.
  set(usual_build_dir ${PROJECT_BINARY_DIR}/usual_builds)
  file(MAKE_DIRECTORY ${usual_build_dir})
endif()

set(usual_build_objects "")
set(usual_build_compilers g++ clang++)
set(usual_build_families GNU Clang)
foreach(compiler family IN ZIP_LISTS usual_build_compilers usual_build_families)
  string(REPLACE "+" "x" id ${compiler})
  if(CMAKE_CXX_COMPILER_ID STREQUAL family)
    set(PALINDROME_${id} ${CMAKE_CXX_COMPILER})
  elseif(CMAKE_CROSSCOMPILING)
    message(STATUS "cross build: isPalindrome is not checked or measured as built by ${compiler}")
    continue()
  else()
    find_program(PALINDROME_${id} ${compiler})
    if(NOT PALINDROME_${id})
      message(STATUS "${compiler} not found: isPalindrome is not checked or measured as built by it")
      continue()
    endif()
  endif()
  foreach(level IN ITEMS O2 O3)
    foreach(copy IN ITEMS 1 2)
      set(name ${id}_${level}_${copy})
      set(symbol isPalindrome_${name})
      set(object ${usual_build_dir}/${symbol}.o)
      add_custom_command(
        OUTPUT ${object}
        COMMAND ${PALINDROME_${id}} ${usual_build_flags} ${usual_build_own_flags} -${level}
                -DisPalindrome=${symbol} -Dmain=${symbol}_main -c ${PROJECT_SOURCE_DIR}/main.cpp -o ${object}
        DEPENDS ${PROJECT_SOURCE_DIR}/main.cpp
        COMMENT "Building isPalindrome with ${compiler} -${level}, copy ${copy}"
        COMMAND_EXPAND_LISTS VERBATIM)
      set_property(GLOBAL APPEND PROPERTY palindrome_usual_builds ${name})
      set_property(GLOBAL PROPERTY palindrome_usual_build_${name} ${symbol} "${compiler} -${level}" ${copy}
                                                                  ${object})
      list(APPEND usual_build_objects ${object})
    endforeach()
  endforeach()
endforeach()
add_custom_target(usual_builds ALL DEPENDS ${usual_build_objects})
