# The project's own flags, which the presets set: its warnings, hardening
# and sanitizers. Kept apart from CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS,
# which a build takes from CXXFLAGS and LDFLAGS on its first configure only
# and which stay the caller's: a preset gives these on every configure, so
# a flag changed in CMakePresets.json reaches an existing build folder.
#
# PALINDROME_CXX_FLAGS go to the compiler driver at compile and at link, as
# CMAKE_CXX_FLAGS do (a sanitizer needs both); PALINDROME_LINK_FLAGS to the
# link alone. They are this folder's options, after the caller's flags and
# before each target's own, so that a target's -fno-sanitize=all or -O2
# still comes last and wins: an interface target linked to each would put
# them after the target's own. Each set is one group, given as written and
# never de-duplicated with another option.
include_guard(DIRECTORY)

set(PALINDROME_CXX_FLAGS "" CACHE STRING "The project's compile flags, at compile and link, after CXXFLAGS")
set(PALINDROME_LINK_FLAGS "" CACHE STRING "The project's link flags, after LDFLAGS")

if(NOT PALINDROME_CXX_FLAGS STREQUAL "")
  add_compile_options("SHELL:${PALINDROME_CXX_FLAGS}")
  add_link_options("SHELL:${PALINDROME_CXX_FLAGS}")
endif()
if(NOT PALINDROME_LINK_FLAGS STREQUAL "")
  add_link_options("SHELL:${PALINDROME_LINK_FLAGS}")
endif()
