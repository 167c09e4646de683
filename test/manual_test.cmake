# Fails on anything groff has to say about the manual page, unless the page
# names the program's own version in its footer, and unless its NAME line
# is the program's name and its purpose, as project(DESCRIPTION) states it
# with its first letter in lower case, which whatis and apropos show.
#   cmake -DGROFF=... -DPAGE=... -DNAME=... -DVERSION=... -DPURPOSE=... -P manual_test.cmake

file(STRINGS "${PAGE}" title REGEX "^\\.TH ")
if(NOT title MATCHES "\"${NAME} ${VERSION}\"")
  message(FATAL_ERROR "${PAGE} does not name ${NAME} ${VERSION}: ${title}")
endif()

file(STRINGS "${PAGE}" lines)
list(FIND lines ".SH NAME" heading)
set(name_line "no NAME section")
if(heading GREATER_EQUAL 0)
  math(EXPR heading "${heading} + 1")
  list(GET lines ${heading} name_line)
endif()
string(SUBSTRING "${PURPOSE}" 0 1 first)
string(SUBSTRING "${PURPOSE}" 1 -1 rest)
string(TOLOWER "${first}" first)
set(expected "${NAME} \\- ${first}${rest}")
if(NOT name_line STREQUAL expected)
  message(FATAL_ERROR "${PAGE}'s NAME line is '${name_line}', not '${expected}'")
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
