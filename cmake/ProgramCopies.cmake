# The program's source built again, for the tests and the benchmark.
include_guard(GLOBAL)
include(MachineCodeOptions)

# For targets that build a source again with other options only: the
# analysers have checked it already, in its first target.
function(analyse_once target)
  set_target_properties(${target} PROPERTIES CXX_CLANG_TIDY "" CXX_CPPCHECK "")
endfunction()

# For builds that a sanitizer would spoil: memcheck cannot run a sanitized
# binary, redzones hide the stack a loop really needs, and static linking
# takes no sanitizer runtime.
function(drop_sanitizers target)
  target_compile_options(${target} PRIVATE -fno-sanitize=all)
  target_link_options(${target} PRIVATE -fno-sanitize=all)
endfunction()

# palindrome_options_of_an_lto_link(<target> PRIVATE|INTERFACE): GCC's
# link-time step keeps an assembler option, the jumps' padding among them,
# only where every object of a link carries it, and warns and drops it
# otherwise: under -flto, objects linked with a copy of main.cpp are compiled
# with its machine-code options, the target's own or those of the targets
# that link it.
function(palindrome_options_of_an_lto_link target scope)
  if(CMAKE_CXX_FLAGS MATCHES "(^| )-flto")
    target_compile_options(${target} ${scope} ${palindrome_machine_code_options})
  endif()
endfunction()

# add_palindrome_library(<name> [ENTRY <entry>] [<option>...]): the program
# again, its entry point renamed to <entry> (palindromeMain unless given), so
# that tests and benchmarks can call isPalindrome and main in-process; with
# the program's machine-code options. Options are appended to the build's
# own flags, so a later -O wins.
function(add_palindrome_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ENTRY" "")
  if(NOT arg_ENTRY)
    set(arg_ENTRY palindromeMain)
  endif()
  add_library(${name} OBJECT ${PALINDROME_SOURCE_DIR}/main.cpp)
  target_compile_definitions(${name} PRIVATE main=${arg_ENTRY})
  palindrome_machine_code_options(${name})
  # A program that links this copy compiles its own sources alike.
  palindrome_options_of_an_lto_link(${name} INTERFACE)
  target_compile_options(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS})
  analyse_once(${name})
endfunction()
