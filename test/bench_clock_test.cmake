# Fails unless palindrome_bench, told that its two clock estimates disagree,
# completes every run (exit 0, no errors, every repetition with its time
# and bytes per second), leaves the per-cycle figures out and says why, in
# its console, JSON and CSV outputs alike; and unless every run, whether
# its clock agreed or not, reports the same counters, which the CSV
# reporter and the statistics over repetitions both need.
#   cmake -DBENCH=... -DJQ=... -DWORK=... -P bench_clock_test.cmake

if(NOT JQ)
  message("skipped: jq not found")
  return()
endif()

# What is checked is what a run writes, never how long an iteration took
# or how many ran: the short minimum time only keeps the run short, and a
# machine that is slowed down gives fewer iterations, never a failure.
# A few of each kind of benchmark, small and quick: the limit, a method, a
# call that stops at once, and usual builds at their every placement.
set(filter "^(loadLimit|isPalindrome/firstPairDiffers/16$|isPalindrome/1024/|recursive/16/|.* -O2 @[0-9]+/1024/)")
set(quick --benchmark_filter=${filter} --benchmark_min_time=0.001 --benchmark_repetitions=2
          --benchmark_enable_random_interleaving=true)
set(reason "no per-cycle figure: the clock estimates disagree")

function(bench what)
  execute_process(COMMAND "${BENCH}" ${quick} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "palindrome_bench ${what} ended with ${code}:\n${err}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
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
string(REGEX MATCHALL "\n[^\n]*/real_time[ \t][^\n]*|\nisPalindrome/firstPairDiffers/16[ \t][^\n]*" rows "${out}")
list(LENGTH rows count)
if(count EQUAL 0)
  message(FATAL_ERROR "palindrome_bench printed no repetitions:\n${out}")
endif()
foreach(row IN LISTS rows)
  if(NOT row MATCHES " ns [^\n]*bytes_per_cycle=0 [^\n]*bytes_per_second=[1-9][^\n]*clock_agreed=0 core_GHz=0 ${reason}")
    message(FATAL_ERROR "palindrome_bench's console row lacks its time, or gives a per-cycle figure, or no reason:${row}")
  endif()
endforeach()

# The fields of a row that are not counters.
set(fields
    [=[["name","family_index","per_family_instance_index","run_name","run_type","repetitions","repetition_index","threads","iterations","real_time","cpu_time","time_unit","label","aggregate_name","aggregate_unit"]]=]
)
# Each kind of row, with the counters it reports.
set(counters "[.benchmarks[] | {run_type, counters: (keys - ${fields})}] | unique | map(tojson) | join(\"\\n\")")

jq("the repetitions" ${WORK}/disagreeing.json
   "[.benchmarks[] | select(.run_type == \"iteration\")] as $runs
    | [$runs[] | select(.error_occurred or .iterations < 1 or .real_time <= 0 or .bytes_per_second <= 0
                        or .bytes_per_cycle != 0 or .core_GHz != 0 or .clock_agreed != 0 or .canary <= 0
                        or ((.label // \"\") | startswith(\"${reason}\") | not))
       | .name] as $bad
    | ($runs | group_by(.run_name) | map(select(length != .[0].repetitions) | .[0].run_name)) as $missing
    | if $runs | length == 0 then \"no repetitions\"
      elif $bad | length > 0 then \"repetitions without their figures or reason, or with a per-cycle figure: \\($bad)\"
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
if(NOT header MATCHES "^name,.*,label,.*\"bytes_per_cycle\",\"canary\",\"clock_agreed\",\"core_GHz\"$")
  message(FATAL_ERROR "palindrome_bench's CSV header lacks its counters: ${header}")
endif()
set(repetitions 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^\"[^\"]*(/real_time|firstPairDiffers/16)\",")
    math(EXPR repetitions "${repetitions} + 1")
    if(NOT line MATCHES ",\"${reason}[^\"]*\",,,0,[0-9.e+]+,0,0$")
      message(FATAL_ERROR "palindrome_bench's CSV row lacks its reason, or gives a per-cycle figure: ${line}")
    endif()
  endif()
endforeach()
if(repetitions EQUAL 0)
  message(FATAL_ERROR "palindrome_bench's CSV output holds no repetitions:\n${out}")
endif()

# The same benchmarks on the clock as measured: the counters must be those
# of the runs above, and a run whose clock agreed must give its figures.
bench("on the clock as measured" --benchmark_format=csv --benchmark_out=${WORK}/measured.json
      --benchmark_out_format=json)
jq("the counters" ${WORK}/measured.json "${counters}")
if(NOT out STREQUAL disagreeing_counters)
  message(FATAL_ERROR "palindrome_bench reports other counters when its clock agrees:\n${out}\nthan when not:\n${disagreeing_counters}")
endif()
jq("the repetitions" ${WORK}/measured.json
   "[.benchmarks[] | select(.run_type == \"iteration\" and .clock_agreed == 1)] as $agreed
    | [$agreed[] | select(.bytes_per_cycle <= 0 or .core_GHz <= 0 or .label != null) | .name] as $bad
    | if $bad | length > 0 then \"agreeing repetitions without a per-cycle figure, or with a reason: \\($bad)\"
      else \"\\($agreed | length)\" end")
if(NOT out MATCHES "^[0-9]+$")
  message(FATAL_ERROR "palindrome_bench's JSON on the clock as measured: ${out}")
endif()
if(out EQUAL 0)
  message("skipped: the clock estimates disagreed in every run on this machine, so the counters of a run whose clock agreed went unchecked")
  return()
endif()
message("palindrome_bench completed on a disagreeing clock, with its times and no per-cycle figures, and reported the same counters whatever its clock")
