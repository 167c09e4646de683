# isPalindrome as distributions and users build it: g++ and clang++, at -O2
# and -O3. Each compiler builds its objects in a sub-build of its own
# (cmake/usual_builds), configured with that compiler and the flags meant
# for it: each gets the project's own flags (PALINDROME_CXX_FLAGS and
# PALINDROME_LINK_FLAGS); this build's compiler the caller's CXXFLAGS and
# LDFLAGS besides, which the other one does not, since they were written for
# this build's compiler. Each object holds one function,
# isPalindrome_<compiler>_<level>_at<pad>: the read tests and the
# machine-code checks read the copies at pad 0, and the benchmark links
# every copy after a pad of that many bytes from a 64-byte boundary, so
# that each is measured at the places its alignment allows.
#
# The benchmark also links each compiler's copies built without the jumps'
# padding, labelled so, to show what the padding costs where it is not
# needed; the tests leave those alone.
#
#   usual_builds(<var> [UNPADDED | CHECKED])
#                        the copies' names, such as gxx_O2_at16, in order;
#                        with UNPADDED, those built without the padding too;
#                        with CHECKED, the one copy of each build the tests
#                        read, at pad 0
#   usual_build(<name> [BUILD <var>] [SYMBOL <var>] [LABEL <var>] [PLACEMENT <var>] [OBJECT <var>]
#               [OBJECTS <var>] [FLAGS <var>])
#                        one copy's build (gxx_O2), function name, label
#                        ("g++ -O2"), pad in bytes, object, what to link
#                        for it, in order: the pad's object, then its own;
#                        and the file its sub-build writes the flags that
#                        compile it to
#
#   usual_peers(<var>)   the names of the peers each compiler's padded
#                        builds compile beside isPalindrome, std::equal
#                        and the index loop, such as indexLoop_gxx_O2_at16
#   usual_peer(<name> [SYMBOL <var>] [LABEL <var>] [BUILD_LABEL <var>] [PLACEMENT <var>]
#              [OBJECTS <var>])
#                        one peer's function name, label ("index loop"),
#                        its build's label ("g++ -O2"), pad in bytes, and
#                        what to link for it, in order
#
# Targets that link an object depend on the target usual_builds. A cross
# build has only the compiler of its own family: the other one would build
# for this machine.
include_guard(GLOBAL)
include(ExternalProject)

function(usual_builds out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "UNPADDED;CHECKED" "" "")
  get_property(names GLOBAL PROPERTY palindrome_usual_builds)
  if(arg_CHECKED)
    list(FILTER names INCLUDE REGEX "_at0$")
  elseif(arg_UNPADDED)
    get_property(unpadded GLOBAL PROPERTY palindrome_unpadded_builds)
    list(APPEND names ${unpadded})
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(usual_peers out)
  get_property(names GLOBAL PROPERTY palindrome_usual_peers)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The entry recorded under <property>, or a stop that names the <kind>
# asked for; and, in a function that parsed its fields as arg_<FIELD>, each
# field asked for set in its caller to the variable of that name.
function(_usual_entry property kind name out)
  get_property(entry GLOBAL PROPERTY ${property})
  if(NOT entry)
    message(FATAL_ERROR "${kind}: no ${kind} named ${name}")
  endif()
  set(${out} "${entry}" PARENT_SCOPE)
endfunction()
macro(_usual_return)
  foreach(field IN ITEMS ${ARGN})
    string(TOLOWER ${field} value)
    if(arg_${field})
      set(${arg_${field}} "${${value}}" PARENT_SCOPE)
    endif()
  endforeach()
endmacro()

function(usual_peer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SYMBOL;LABEL;BUILD_LABEL;PLACEMENT;OBJECTS" "")
  _usual_entry(palindrome_usual_peer_${name} usual_peer ${name} entry)
  list(POP_FRONT entry symbol label build_label placement object)
  set(objects $<TARGET_OBJECTS:palindrome_pad_for_${name}> ${object})
  _usual_return(SYMBOL LABEL BUILD_LABEL PLACEMENT OBJECTS)
endfunction()

function(usual_build name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BUILD;SYMBOL;LABEL;PLACEMENT;OBJECT;OBJECTS;FLAGS" "")
  _usual_entry(palindrome_usual_build_${name} usual_build ${name} entry)
  list(POP_FRONT entry symbol label placement object flags)
  set(objects $<TARGET_OBJECTS:palindrome_pad_for_${name}> ${object})
  string(REGEX REPLACE "_at[0-9]+$" "" build ${name})
  _usual_return(BUILD SYMBOL LABEL PLACEMENT OBJECT OBJECTS FLAGS)
endfunction()

# Every function of these compilers at -O2 and up starts on a 16-byte
# boundary at least, so these are all the places within a 64-byte line
# that a copy can take; a copy aligned more strictly moves on to the next
# place its alignment allows.
set(usual_build_pads 0 16 32 48)

# The pad a copy is linked after: one object each, since a link line names
# an object once.
function(_usual_build_pad name pad)
  set(source ${PROJECT_BINARY_DIR}/usual_builds/pad_for_${name}.cpp)
  # The assembler warns of a skip of no bytes.
  set(skip "")
  if(pad GREATER 0)
    set(skip "\\n\\t.skip ${pad}, 0xcc")
  endif()
  file(CONFIGURE OUTPUT ${source}
       CONTENT "// ${pad} bytes from a 64-byte boundary, for the copy linked after this object.
asm(\".pushsection .text\\n\\t.p2align 6${skip}\\n\\t.popsection\");
")
  add_library(palindrome_pad_for_${name} OBJECT ${source})
  analyse_once(palindrome_pad_for_${name})
endfunction()

# What every sub-build is given, whatever its compiler.
set(usual_build_args -DPALINDROME_SOURCE_DIR:PATH=${PROJECT_SOURCE_DIR}
                     -DPALINDROME_CF_PROTECTION:BOOL=${PALINDROME_CF_PROTECTION}
                     "-DPALINDROME_CXX_FLAGS:STRING=${PALINDROME_CXX_FLAGS}"
                     "-DPALINDROME_LINK_FLAGS:STRING=${PALINDROME_LINK_FLAGS}"
                     "-DPALINDROME_PADS:STRING=${usual_build_pads}")
foreach(variable IN ITEMS CMAKE_TOOLCHAIN_FILE CMAKE_SYSROOT CMAKE_CXX_COMPILER_TARGET CMAKE_CXX_COMPILER_LAUNCHER)
  if(${variable})
    list(APPEND usual_build_args "-D${variable}:STRING=${${variable}}")
  endif()
endforeach()

# The peers the padded builds compile beside isPalindrome, for the callers'
# workloads, each under its label.
set(usual_peer_functions equalReversed indexLoop)
set(usual_peer_labels "std::equal" "index loop")

set(usual_build_targets "")
set(usual_build_compilers g++ clang++)
set(usual_build_families GNU Clang)
foreach(compiler family IN ZIP_LISTS usual_build_compilers usual_build_families)
  string(REPLACE "+" "x" id ${compiler})
  if(CMAKE_CXX_COMPILER_ID STREQUAL family)
    set(PALINDROME_${id} ${CMAKE_CXX_COMPILER})
    set(flags ${CMAKE_CXX_FLAGS})
    set(link_flags ${CMAKE_EXE_LINKER_FLAGS})
  elseif(CMAKE_CROSSCOMPILING)
    message(STATUS "cross build: isPalindrome is not checked or measured as built by ${compiler}")
    continue()
  else()
    find_program(PALINDROME_${id} ${compiler})
    if(NOT PALINDROME_${id})
      message(STATUS "${compiler} not found: isPalindrome is not checked or measured as built by it")
      continue()
    endif()
    set(flags "")
    set(link_flags "")
  endif()
  foreach(padded IN ITEMS ON OFF)
    set(build ${id})
    set(suffix "")
    set(list palindrome_usual_builds)
    if(NOT padded)
      set(build ${id}_unpadded)
      set(suffix " unpadded")
      set(list palindrome_unpadded_builds)
    endif()
    set(dir ${PROJECT_BINARY_DIR}/usual_builds/${build})
    set(objects "")
    foreach(level IN ITEMS O2 O3)
      foreach(pad IN LISTS usual_build_pads)
        set(name ${build}_${level}_at${pad})
        set(symbol isPalindrome_${name})
        set(object ${dir}/${symbol}.o)
        set_property(GLOBAL APPEND PROPERTY ${list} ${name})
        _usual_build_pad(${name} ${pad})
        set_property(GLOBAL PROPERTY palindrome_usual_build_${name} ${symbol} "${compiler} -${level}${suffix}" ${pad}
                                                                    ${object} ${dir}/${symbol}.flags)
        list(APPEND objects ${object})
        if(padded)
          foreach(peer label IN ZIP_LISTS usual_peer_functions usual_peer_labels)
            set(peer_name ${peer}_${build}_${level}_at${pad})
            set(peer_object ${dir}/${peer_name}.o)
            set_property(GLOBAL APPEND PROPERTY palindrome_usual_peers ${peer_name})
            _usual_build_pad(${peer_name} ${pad})
            set_property(GLOBAL PROPERTY palindrome_usual_peer_${peer_name} ${peer_name} "${label}"
                                                                           "${compiler} -${level}" ${pad} ${peer_object})
            list(APPEND objects ${peer_object})
          endforeach()
        endif()
      endforeach()
    endforeach()
    # The sub-build runs every time, and does nothing when main.cpp has not
    # changed: only it knows what its objects depend on.
    ExternalProject_Add(
      usual_builds_${build}
      SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/usual_builds
      BINARY_DIR ${dir}
      PREFIX ${dir}/external
      CMAKE_CACHE_ARGS -DCMAKE_CXX_COMPILER:FILEPATH=${PALINDROME_${id}} "-DCMAKE_CXX_FLAGS:STRING=${flags}"
                       "-DCMAKE_EXE_LINKER_FLAGS:STRING=${link_flags}" -DPALINDROME_COMPILER_ID:STRING=${build}
                       -DPALINDROME_ALIGN_BRANCHES:BOOL=${padded} -DPALINDROME_PEERS:BOOL=${padded}
                       ${usual_build_args}
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${objects}
      INSTALL_COMMAND ""
      LOG_CONFIGURE ON
      LOG_OUTPUT_ON_FAILURE ON)
    list(APPEND usual_build_targets usual_builds_${build})
  endforeach()
endforeach()
add_custom_target(usual_builds ALL)
if(usual_build_targets)
  add_dependencies(usual_builds ${usual_build_targets})
endif()
