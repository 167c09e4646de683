# Fails on anything groff has to say about the manual page, and unless the
# page names the program's own version in its footer.
#   cmake -DGROFF=... -DPAGE=... -DVERSION=... -P manual_test.cmake

file(STRINGS "${PAGE}" title REGEX "^\\.TH ")
if(NOT title MATCHES "\"palindrome ${VERSION}\"")
  message(FATAL_ERROR "${PAGE} does not name palindrome ${VERSION}: ${title}")
endif()

if(NOT GROFF)
  message("skipped: groff not found")
  return()
endif()

execute_process(COMMAND "${GROFF}" -man -ww -z "${PAGE}" RESULT_VARIABLE result
                ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (${result}):\n${warnings}")
endif()
