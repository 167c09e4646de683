# Fails on anything groff has to say about the manual page.
#   cmake -DGROFF=... -DPAGE=... -P manual_test.cmake

if(NOT GROFF)
  message("skipped: groff not found")
  return()
endif()

execute_process(COMMAND "${GROFF}" -mandoc -ww -z "${PAGE}" RESULT_VARIABLE result
                ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} (${result}):\n${warnings}")
endif()
