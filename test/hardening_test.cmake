# Fails unless the built program carries the hardening the README claims:
# position independence, full RELRO (relocations read-only once bound, all
# bound at start), a stack that cannot be executed, and a stack protector
# in main.
#   cmake -DREADELF=... -DOBJDUMP=... -DBINARY=... -P hardening_test.cmake

if(NOT READELF OR NOT OBJDUMP)
  message("skipped: readelf or objdump not found")
  return()
endif()

function(run output)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}): ${errors}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

run(header "${READELF}" --file-header "${BINARY}")
run(dynamic "${READELF}" --dynamic "${BINARY}")
run(segments "${READELF}" --wide --segments "${BINARY}")
run(main "${OBJDUMP}" --disassemble=main "${BINARY}")

set(missing "")
if(NOT header MATCHES "Type: +DYN" OR NOT dynamic MATCHES "FLAGS_1[^\n]* PIE")
  list(APPEND missing "a position-independent executable")
endif()
if(NOT dynamic MATCHES "BIND_NOW")
  list(APPEND missing "BIND_NOW")
endif()
if(NOT segments MATCHES "GNU_RELRO")
  list(APPEND missing "RELRO")
endif()
if(NOT segments MATCHES "GNU_STACK[^\n]* RW  ")
  list(APPEND missing "a non-executable stack")
endif()
# The canary is read from the thread's control block at %fs:0x28.
if(NOT main MATCHES "<main>:" OR NOT main MATCHES "%fs:0x28")
  list(APPEND missing "a stack protector in main")
endif()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "${BINARY} lacks ${missing}")
endif()
