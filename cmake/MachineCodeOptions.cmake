# Options for the machine code of everything built from main.cpp, each
# added where the compiler can give it for the target, and only to the
# targets that build main.cpp: the tests and benchmarks around it are
# built as they are. Included by the build and by each usual build's
# sub-build, so that both compile alike.
#
#   palindrome_machine_code_options(<target>)
#
# PALINDROME_BRANCH_PADDING is the option that keeps jumps off 32-byte
# boundaries, or empty where the build goes without it: switched off, not
# x86, or a toolchain that has none.
include_guard(DIRECTORY)
include(CheckCXXCompilerFlag)

set(palindrome_machine_code_options "")
# The names CMAKE_SYSTEM_PROCESSOR gives x86, 32- and 64-bit.
set(palindrome_x86 "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")

# Control-flow protection exists on x86 only: the build asks for it.
if(PALINDROME_CF_PROTECTION)
  check_cxx_compiler_flag(-fcf-protection=full PALINDROME_HAVE_CF_PROTECTION)
  if(PALINDROME_HAVE_CF_PROTECTION)
    list(APPEND palindrome_machine_code_options -fcf-protection=full)
  else()
    message(STATUS "-fcf-protection=full: not available for ${CMAKE_SYSTEM_PROCESSOR}, built without it")
  endif()
endif()

# Since the microcode fix for their jump erratum, Skylake-family cores
# (Skylake, Cascade Lake, Kaby Lake, Coffee Lake, ...) no longer serve a
# jump, or a compare fused with its jump, that crosses or ends on a 32-byte
# boundary from the decoded-instruction cache: where the linker happens to
# place a comparison loop then decides whether it runs at the load limit or
# a quarter below it. The assembler can pad instructions so that no jump
# lands there, and then aligns the code to 32 bytes. clang++ takes the
# option itself, g++ hands it to the GNU assembler.
option(PALINDROME_ALIGN_BRANCHES "Keep jumps off 32-byte boundaries where the toolchain can (x86)" ON)
set(PALINDROME_BRANCH_PADDING "")
if(PALINDROME_ALIGN_BRANCHES AND CMAKE_SYSTEM_PROCESSOR MATCHES "${palindrome_x86}")
  check_cxx_compiler_flag(-mbranches-within-32B-boundaries PALINDROME_HAVE_BRANCH_BOUNDARIES)
  if(PALINDROME_HAVE_BRANCH_BOUNDARIES)
    set(PALINDROME_BRANCH_PADDING -mbranches-within-32B-boundaries)
  else()
    check_cxx_compiler_flag(-Wa,-mbranches-within-32B-boundaries PALINDROME_HAVE_ASSEMBLER_BRANCH_BOUNDARIES)
    if(PALINDROME_HAVE_ASSEMBLER_BRANCH_BOUNDARIES)
      set(PALINDROME_BRANCH_PADDING -Wa,-mbranches-within-32B-boundaries)
    else()
      message(STATUS "neither the compiler nor its assembler keeps jumps off 32-byte boundaries: "
                     "Skylake-family cores may run isPalindrome slower where the linker places it")
    endif()
  endif()
  list(APPEND palindrome_machine_code_options ${PALINDROME_BRANCH_PADDING})
endif()

function(palindrome_machine_code_options target)
  target_compile_options(${target} PRIVATE ${palindrome_machine_code_options})
endfunction()

# palindrome_compile_flags(<target> <var>): the flags the target's sources
# are compiled with, in the order CMake writes them, since the last of two
# contrary flags wins: the general flags (the caller's CXXFLAGS among them),
# the build type's, then the target's own options. A generator expression,
# for file(GENERATE) or a test's command.
function(palindrome_compile_flags target out)
  _palindrome_flags_by_config(CMAKE_CXX_FLAGS flags)
  string(APPEND flags " $<JOIN:$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>, >")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

# palindrome_link_flags(<target> <var>): the same of the target's link line,
# its libraries last (-static-pie is one).
function(palindrome_link_flags target out)
  _palindrome_flags_by_config(CMAKE_EXE_LINKER_FLAGS flags)
  string(APPEND flags " $<JOIN:$<TARGET_PROPERTY:${target},LINK_OPTIONS>, >"
         " $<JOIN:$<TARGET_PROPERTY:${target},LINK_LIBRARIES>, >")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

# The general flags of <variable> and, for the build's configuration, its
# <variable>_<CONFIG> after them.
function(_palindrome_flags_by_config variable out)
  set(flags "${${variable}}")
  foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES CMAKE_BUILD_TYPE)
    string(TOUPPER ${config} upper)
    string(REPLACE ">" "$<ANGLE-R>" config_flags "${${variable}_${upper}}")
    string(APPEND flags " $<$<CONFIG:${config}>:${config_flags}>")
  endforeach()
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

# palindrome_write_compile_flags(<target> <file>): those flags written to
# <file> as the build is generated, for the machine-code checks, which hold
# the layout only at the levels that make it.
function(palindrome_write_compile_flags target file)
  palindrome_compile_flags(${target} flags)
  file(GENERATE OUTPUT ${file} CONTENT "${flags}\n")
endfunction()
