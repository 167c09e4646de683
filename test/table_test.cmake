# Fails unless bench/table.sh makes its tables from a run's results: each
# build's best and worst placement, each figure the best of its row's
# repetitions, against the best of each limit, with the samples left out
# counted; a share above a limit flagged as noise up to 3% and stopped
# beyond; rows that lost repetitions, or every sample, marked and named
# instead of printing what they lack as figures; and a stop, naming the
# figure, when a limit has none or the results are not the benchmark's
# own: an error, not a table with a hole in it.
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

# The results, changed by a jq filter, into ${WORK}/<name>.json. The filter
# may use $limit, the best load figure of the results (loadLimit's or a
# canary's), and repetition(run; i), a repetition of a run.
set(helpers
    "def repetition($run; $i): .benchmarks[] | select(.run_name == $run and .run_type == \"iteration\" and .repetition_index == $i);
     ([.benchmarks[] | select(.run_type == \"iteration\") | (select(.run_name == \"loadLimit/manual_time\") | .bytes_per_cycle), .canary_best]
      | max) as $limit
     | ")
function(break_results name filter)
  execute_process(COMMAND "${JQ}" "${helpers}${filter}" "${RESULTS}" OUTPUT_FILE "${WORK}/${name}.json"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "jq could not make ${name} from ${RESULTS} (${result})")
  endif()
endfunction()

function(tables_of name what)
  table("${WORK}/${name}.json" result output errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "table.sh failed (${result}) on ${what}: ${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

function(expect what output)
  foreach(expected IN LISTS ARGN)
    if(NOT output MATCHES "${expected}")
      message(FATAL_ERROR "table.sh's tables on ${what} lack ${expected}:\n${output}")
    endif()
  endforeach()
endfunction()

function(expect_stop name what expected)
  table("${WORK}/${name}.json" result output errors)
  if(result EQUAL 0 OR NOT errors MATCHES "${expected}")
    message(FATAL_ERROR "table.sh ended with ${result} on ${what}, saying:\n${errors}\n${output}")
  endif()
endfunction()

# The stored results: two placements of g++ -O2, three repetitions of each
# row. Each cell is its row's best repetition; the shares are best against
# best; the samples left out are those of every placement and repetition.
set(header "[^\n]*\n[^\n]*\n")
table("${RESULTS}" result output errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "table.sh failed (${result}) on complete results: ${errors}")
endif()
expect(
  "complete results" "${output}"
  "Machine: AMD EPYC \\(AuthenticAMD, family 25, model 17\\)"
  "over the run: 5,778 samples of some 0.2 ms each, of which 2,953 were left out, 1,308 for a clock that moved"
  "the load limit, 3\\.00, the best clean load figure of the run: independent byte loads \\(loadLimit\\) 3\\.00 \\(2\\.99\\), the same loads as a canary around each sample 3\\.00 at best;"
  "At 64 KiB, against the load limit, 3\\.00, and byteStreams, 2\\.88 \\(2\\.87\\):\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.57 \\(2\\.57\\) \\| 86% \\| 89% \\| @32 \\| 2\\.55 \\(2\\.55\\) \\| 85% \\| 89% \\| 245 of 384 \\|\n\\| as built here \\| 1 \\|"
  "At 1 KiB, against the load limit[^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.62 \\(2\\.61\\) \\| 87% \\|"
  "At 4 KiB, against the load limit, 3\\.00, and byteStreams, not measured at this size:\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @32 \\| [^|]* \\| 88% \\| – \\|"
  "At 256 MiB, against the lower limit, 3\\.00, [^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| [^|]* \\| 78% \\| 84% \\| @32 \\| [^|]* \\| 77% \\| 83% \\|"
  "\n\\| 64 KiB \\| 9\\.51 \\| 7\\.37 @32 \\(3\\.69 @0\\) \\| – \\| 1\\.29 \\|\n"
  "\n\\| 1 KiB \\| 9\\.65 \\| – \\| 3\\.61 @0 \\(2\\.39 @32\\) \\| – \\|\n"
  "\n\\| 16 B \\| 4224 B \\|\n\\|---:\\|---:\\|\n\\| 1\\.89 \\| 1\\.64 \\|\n")
if(output MATCHES " ! \\|| ! \\(|Rows marked|%~")
  message(FATAL_ERROR "table.sh marked rows of complete results:\n${output}")
endif()

# A best is the best repetition, wherever it lies, and a share that best
# against the limit's; the samples left out, those of all of them.
break_results(
  one_fast
  "(repetition(\"g++ -O2 @0/65536/manual_time\"; 1)) |= (.bytes_per_cycle = $limit * 0.97)
   | (.benchmarks[] | select(.run_type == \"iteration\" and (.run_name | test(\"^g[+][+] -O2 @[0-9]+/65536/\"))))
       |= (.samples = 70 | .left_out = 7)")
tables_of(one_fast "results with one fast repetition")
expect("results with one fast repetition" "${output}"
       "At 64 KiB[^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.91 \\([^)]*\\) \\| 97% \\| [^|]* \\| @32 \\| 2\\.55 \\([^)]*\\) \\| 85% \\| 89% \\| 42 of 420 \\|")

# A canary that read more loads a cycle than loadLimit did sets the load
# limit, and the shares with it.
break_results(fast_canary "(repetition(\"isPalindrome/16/manual_time\"; 0)) |= (.canary_best = 3.2)")
tables_of(fast_canary "results with a canary faster than loadLimit")
expect("results with a canary faster than loadLimit" "${output}"
       "the load limit, 3\\.20, the best clean load figure of the run: [^\n]* the same loads as a canary around each sample 3\\.20 at best;"
       "At 64 KiB, against the load limit, 3\\.20, [^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.57 \\([^)]*\\) \\| 80% \\|")

# Above a limit by no more than its noise: flagged. Beyond it: a stop that
# names the row, for either limit.
break_results(noise "(repetition(\"g++ -O2 @0/4096/manual_time\"; 2)) |= (.bytes_per_cycle = $limit * 1.02)")
tables_of(noise "results a little above the load limit")
expect("results a little above the load limit" "${output}"
       "At 4 KiB[^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 3\\.06 \\([^)]*\\) \\| 102% ~ \\| – \\|")
break_results(above_load_limit "(repetition(\"g++ -O2 @32/4096/manual_time\"; 0)) |= (.bytes_per_cycle = $limit * 1.05)")
expect_stop(above_load_limit "results above the load limit"
            "g\\+\\+ -O2 @32/4096/manual_time reads 105% of the limit, beyond the noise")
break_results(above_byte_streams "(.benchmarks[] | select(.run_name == \"byteStreams/1024/manual_time\")) |= (.bytes_per_cycle = 2.4)")
expect_stop(above_byte_streams "results above byteStreams" "/1024/manual_time reads 10[0-9]% of byteStreams, beyond the noise")

# Repetitions lost: one missing at 1 KiB; at 4 KiB every sample of one
# placement left out, and of isPalindrome at 1 KiB.
set(lost_label "no clean sample: 5 of 69 with the clock estimates apart (3.10 GHz to 3.60 GHz), 64 with a canary off the core's usual rate")
break_results(
  lost
  "del(repetition(\"g++ -O2 @0/1024/manual_time\"; 1))
   | (.benchmarks[] | select(.run_type == \"iteration\" and (.run_name == \"g++ -O2 @0/4096/manual_time\" or .run_name == \"isPalindrome/1024/manual_time\")))
       |= (.bytes_per_cycle = 0 | .bytes_per_cycle_median = 0 | .bytes_per_second = 0 | .call_ns = 0 | .core_GHz = 0
           | .canary = 0 | .left_out = .samples | .label = \"${lost_label}\")")
tables_of(lost "results that lost repetitions")
string(REPLACE "(" "\\(" lost_label "${lost_label}")
string(REPLACE ")" "\\)" lost_label "${lost_label}")
expect(
  "results that lost repetitions" "${output}"
  "At 1 KiB[^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.61 \\([^)]*\\) ! \\| 87% \\|"
  "At 4 KiB[^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\(1 without a clean sample\\) ! \\| @32 \\| [^|]* \\| 88% \\| – \\| @32 \\|"
  "\n\\| 1 KiB \\| – ! \\|"
  "\n- g\\+\\+ -O2 @0/1024/manual_time: 1 of its 3 repetitions are missing\\.\n"
  "\n- g\\+\\+ -O2 @0/4096/manual_time: no clean sample in any of its repetitions: ${lost_label}\\.\n"
  "\n- isPalindrome/1024/manual_time: no clean sample in any of its repetitions")

# Each limit in turn reported an error instead of its figure, and the load
# limit kept no sample in any repetition; results of the earlier benchmark,
# without samples; and the aggregates alone.
foreach(case IN ITEMS "loadLimit/manual_time:loadLimit:error" "twoStreams/268435456/manual_time:twoStreams:error"
                      "loadLimit/manual_time:loadLimit:unclean")
  string(REPLACE ":" ";" case "${case}")
  list(GET case 0 run)
  list(GET case 1 name)
  list(GET case 2 how)
  if(how STREQUAL "error")
    set(change "{name, run_name, run_type, error_occurred: true, error_message: \"no clean sample\"}")
  else()
    set(change "(.bytes_per_cycle = 0 | .bytes_per_cycle_median = 0 | .left_out = .samples | .label = \"no clean sample\")")
  endif()
  break_results(broken "(.benchmarks[] | select(.run_name == \"${run}\")) |= ${change}")
  expect_stop(broken "results where ${run} gave no figure (${how})" "no [^\n]*${name}")
endforeach()
break_results(earlier "del(.benchmarks[].samples)")
expect_stop(earlier "results without samples" "an earlier benchmark")
break_results(aggregates ".benchmarks |= map(select(.run_type == \"aggregate\"))")
expect_stop(aggregates "the aggregates alone" "only aggregates")
message("table.sh made its tables of bests, flagged or stopped on a share above a limit, marked and named the rows that lost repetitions, and stopped when a limit was missing")
