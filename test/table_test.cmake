# Fails unless bench/table.sh makes its tables from a run's results, with
# each build's share of the limits, and stops, naming the figure, when a
# run it needs reported none: an error, not a table with a hole in it.
#   cmake -DJQ=... -DBASH=... -DTABLE=... -DRESULTS=... -DWORK=... -P table_test.cmake

if(NOT JQ OR NOT BASH)
  message("skipped: jq or bash not found")
  return()
endif()

function(table results result output errors)
  execute_process(COMMAND "${BASH}" "${TABLE}" "${results}" RESULT_VARIABLE code OUTPUT_VARIABLE text
                  ERROR_VARIABLE error_text)
  set(${result} "${code}" PARENT_SCOPE)
  set(${output} "${text}" PARENT_SCOPE)
  set(${errors} "${error_text}" PARENT_SCOPE)
endfunction()

table("${RESULTS}" result output errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "table.sh failed (${result}) on complete results: ${errors}")
endif()
foreach(expected IN ITEMS "Machine: Intel\\(R\\) Xeon\\(R\\) Processor \\(GenuineIntel, family 6, model 167\\)"
                          "\n\\| g\\+\\+ -O2 \\| 9\\.94 / 9\\.98 ±1% \\| [^\n]* \\| 97% \\|[^\n]* \\| 87% \\|\n"
                          "\n\\| 256 MiB \\| [^\n]* \\| 1\\.56 \\|\n")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "table.sh's tables lack ${expected}:\n${output}")
  endif()
endforeach()

# Each limit in turn reported an error instead of its figure.
foreach(run IN ITEMS "loadLimit/real_time" "twoStreams/268435456/real_time")
  set(broken "${WORK}/broken.json")
  execute_process(
    COMMAND "${JQ}" --arg run "${run}"
            "(.benchmarks[] | select(.run_name == $run)) |= {name, run_name, run_type, error_occurred: true, error_message: \"the clock estimates disagree\"}"
            "${RESULTS}"
    OUTPUT_FILE "${broken}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "jq could not break ${run} in ${RESULTS} (${result})")
  endif()
  table("${broken}" result output errors)
  string(REGEX REPLACE "/.*" "" name "${run}")
  if(result EQUAL 0 OR NOT errors MATCHES "no [^\n]*${name}")
    message(FATAL_ERROR "table.sh ended with ${result} on results without ${run}, saying:\n${errors}\n${output}")
  endif()
endforeach()
message("table.sh made its tables, and stopped when a limit was missing")
