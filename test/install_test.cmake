# Installs the build into a scratch prefix, as a user would, and runs the
# installed program.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_test.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(installed bin/palindrome share/man/man1/palindrome.1.gz share/doc/palindrome/copyright
                  share/doc/palindrome/changelog.gz)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

# gzip's header: magic 1f8b, method 08, no flags (so no file name), and a
# zero time stamp, as gzip -n writes it.
foreach(compressed share/man/man1/palindrome.1.gz share/doc/palindrome/changelog.gz)
  file(READ "${PREFIX}/${compressed}" header LIMIT 8 HEX)
  if(NOT header STREQUAL "1f8b080000000000")
    message(FATAL_ERROR "${compressed} is not gzip without name and time: ${header}")
  endif()
endforeach()

execute_process(COMMAND "${PREFIX}/bin/palindrome" RESULT_VARIABLE result OUTPUT_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "racecar is a palindrome.\n")
  message(FATAL_ERROR "the installed program ended with ${result} and wrote '${output}'")
endif()
