# Fails unless palindrome_bench, told that its two clock estimates disagree,
# completes every run (exit 0, no errors, every repetition with its time),
# leaves every sample out of its bests, counts them as left out for the
# clock and says why, in its console, JSON and CSV outputs alike; unless
# every run, whatever its samples gave, reports the same counters, which
# the CSV reporter and the statistics over repetitions both need; unless a
# run on the clock as measured gives its bests wherever it kept a sample,
# and counts no more left out than it took; and unless it counts each run
# on standard error as it ends, up to the number of runs it writes.
#   cmake -DBENCH=... -DJQ=... -DWORK=... -P bench_clock_test.cmake

if(NOT JQ)
  message("skipped: jq not found")
  return()
endif()

# What is checked is what a run writes, never how long a sample took or
# how many ran: the short minimum time only keeps the run short, and a
# machine that is slowed down gives fewer samples, never a failure.
# A few of each kind of benchmark, small and quick: the limit, a method, a
# call that stops at once, a range timed in pieces, a peer and usual builds
# at their every placement, and a callers' workload, shuffled between passes.
set(filter
    "^(loadLimit|isPalindrome/firstPairDiffers/16/|isPalindrome/(1024|4194304)/|recursive @0/16/|.* -O2 @[0-9]+/1024/|workload/1-32 B, 10%, any pair/index loop @0/)")
set(quick --benchmark_filter=${filter} --benchmark_min_time=0.001 --benchmark_repetitions=2
          --benchmark_enable_random_interleaving=true)
# As a pattern both CMake and jq read alike.
set(reason "no clean sample: [0-9]+ of [0-9]+ with the clock estimates apart [(][0-9.]+ GHz to [0-9.]+ GHz[)]")

function(bench what)
  execute_process(COMMAND "${BENCH}" ${quick} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "palindrome_bench ${what} ended with ${code}:\n${err}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(jq what file)
  execute_process(COMMAND "${JQ}" -r "${ARGN}" "${file}" RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "jq could not read ${what} in ${file} (${code}): ${err}")
  endif()
  string(STRIP "${out}" out)
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Console and JSON.
bench("on a disagreeing clock" --clock_estimates_disagree --benchmark_out=${WORK}/disagreeing.json
      --benchmark_out_format=json)
string(REGEX MATCHALL "\n[^\n]*/manual_time[ \t][^\n]*" rows "${out}")
list(LENGTH rows count)
if(count EQUAL 0)
  message(FATAL_ERROR "palindrome_bench printed no repetitions:\n${out}")
endif()
foreach(row IN LISTS rows)
  if(NOT row MATCHES " ns [^\n]*bytes_per_cycle=0 bytes_per_cycle_median=0 bytes_per_second=0 call_cycles=0 call_ns=0 canary=0 canary_best=0 core_GHz=0 left_out=([^ ]+) left_out_for_clock=([^ ]+) samples=([^ ]+) ${reason}$"
     OR NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_3 OR NOT CMAKE_MATCH_2 STREQUAL CMAKE_MATCH_3)
    message(FATAL_ERROR "palindrome_bench's console row lacks its time, gives a best, leaves out fewer samples than it took, or gives no reason:${row}")
  endif()
endforeach()

# Each run counted on standard error as it ends, the last count that of
# the runs written.
jq("the repetitions" ${WORK}/disagreeing.json "[.benchmarks[] | select(.run_type == \"iteration\")] | length")
set(runs "${out}")
string(REGEX MATCHALL "palindrome_bench: [0-9]+ of [0-9]+: [^\n]+/manual_time\n" progress "${err}")
list(LENGTH progress counted)
list(GET progress -1 last)
if(NOT counted EQUAL runs OR NOT last MATCHES "^palindrome_bench: ${runs} of ${runs}: ")
  message(FATAL_ERROR "palindrome_bench counted ${counted} of its ${runs} runs on standard error, the last as ${last}:\n${err}")
endif()

# The fields of a row that are not counters.
set(fields
    [=[["name","family_index","per_family_instance_index","run_name","run_type","repetitions","repetition_index","threads","iterations","real_time","cpu_time","time_unit","label","aggregate_name","aggregate_unit"]]=]
)
# Each kind of row, with the counters it reports.
set(counters "[.benchmarks[] | {run_type, counters: (keys - ${fields})}] | unique | map(tojson) | join(\"\\n\")")

jq("the repetitions" ${WORK}/disagreeing.json
   "[.benchmarks[] | select(.run_type == \"iteration\")] as $runs
    | [$runs[] | select(.error_occurred or .iterations < 1 or .real_time <= 0 or .samples < 1
                        or .left_out != .samples or .left_out_for_clock != .samples
                        or .bytes_per_cycle != 0 or .bytes_per_second != 0 or .core_GHz != 0 or .call_ns != 0 or .call_cycles != 0 or .canary_best != 0
                        or ((.label // \"\") | test(\"^${reason}$\") | not))
       | .name] as $bad
    | ($runs | group_by(.run_name) | map(select(length != .[0].repetitions) | .[0].run_name)) as $missing
    | if $runs | length == 0 then \"no repetitions\"
      elif $bad | length > 0 then \"repetitions without their time or reason, with a sample kept, or with a best: \\($bad)\"
      elif $missing | length > 0 then \"benchmarks without all their repetitions: \\($missing)\"
      else \"ok\" end")
if(NOT out STREQUAL "ok")
  message(FATAL_ERROR "palindrome_bench's JSON on a disagreeing clock: ${out}")
endif()
jq("the counters" ${WORK}/disagreeing.json "${counters}")
set(disagreeing_counters "${out}")
string(REGEX MATCHALL "\"run_type\"" kinds "${out}")
list(LENGTH kinds kinds)
if(NOT kinds EQUAL 2)
  message(FATAL_ERROR "palindrome_bench's runs do not all report the same counters:\n${out}")
endif()

# CSV, whose reporter stops the run on a counter its first run lacked.
bench("with CSV output" --clock_estimates_disagree --benchmark_format=csv)
string(REGEX MATCHALL "[^\n]+" lines "${out}")
list(POP_FRONT lines header)
if(NOT header MATCHES
   "^name,.*,bytes_per_second,.*,label,.*\"bytes_per_cycle\",\"bytes_per_cycle_median\",\"call_cycles\",\"call_ns\",\"canary\",\"canary_best\",\"core_GHz\",\"left_out\",\"left_out_for_clock\",\"samples\"$"
)
  message(FATAL_ERROR "palindrome_bench's CSV header lacks its counters: ${header}")
endif()
set(repetitions 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^\"[^\"]*/manual_time\",")
    math(EXPR repetitions "${repetitions} + 1")
    if(NOT line MATCHES ",0,,\"${reason}\",,,0,0,0,0,0,0,0,([0-9]+),([0-9]+),([0-9]+)$"
       OR NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_3 OR NOT CMAKE_MATCH_2 STREQUAL CMAKE_MATCH_3)
      message(FATAL_ERROR "palindrome_bench's CSV row lacks its reason, keeps a sample or gives a best: ${line}")
    endif()
  endif()
endforeach()
if(repetitions EQUAL 0)
  message(FATAL_ERROR "palindrome_bench's CSV output holds no repetitions:\n${out}")
endif()

# The same benchmarks on the clock as measured: the counters must be those
# of the runs above; a run that kept a sample must give its bests and no
# reason, one that kept none a reason; none leaves out more than it took.
# Longer, so that a busy machine still leaves some samples in.
bench("on the clock as measured" --benchmark_min_time=0.01 --benchmark_format=csv
      --benchmark_out=${WORK}/measured.json --benchmark_out_format=json)
jq("the counters" ${WORK}/measured.json "${counters}")
if(NOT out STREQUAL disagreeing_counters)
  message(FATAL_ERROR "palindrome_bench reports other counters when its clock holds:\n${out}\nthan when not:\n${disagreeing_counters}")
endif()
jq("the repetitions" ${WORK}/measured.json
   "[.benchmarks[] | select(.run_type == \"iteration\")] as $runs
    | ($runs | map(select(.left_out < .samples))) as $kept
    | [$kept[] | select(.bytes_per_cycle <= 0 or .bytes_per_cycle_median <= 0 or .bytes_per_cycle_median > .bytes_per_cycle
                        or .bytes_per_second <= 0 or .call_ns <= 0 or .call_cycles <= 0 or .core_GHz <= 0 or .canary <= 0 or .canary_best < .canary
                        or .label != null)
       | .name] as $bad
    | [$runs[] | select(.left_out > .samples or .left_out_for_clock > .left_out
                        or (.left_out == .samples and ((.label // \"\") | startswith(\"no clean sample: \") | not)))
       | .name] as $miscounted
    | if $bad | length > 0 then \"repetitions that kept a sample without all their bests, or with a reason: \\($bad)\"
      elif $miscounted | length > 0 then \"repetitions that miscount what they left out: \\($miscounted)\"
      else \"\\($kept | length)\" end")
if(NOT out MATCHES "^[0-9]+$")
  message(FATAL_ERROR "palindrome_bench's JSON on the clock as measured: ${out}")
endif()
if(out EQUAL 0)
  message("skipped: every sample was left out on this machine, so the bests of a clean sample went unchecked")
  return()
endif()
message("palindrome_bench completed on a disagreeing clock, leaving every sample out and saying why, gave its bests on the clock as measured, reported the same counters either way, and counted its runs")
