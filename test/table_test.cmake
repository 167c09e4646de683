# Fails unless bench/table.sh makes its tables from a run's results: each
# build's best and worst placement, each figure the best of its row's
# repetitions, with the median of their medians beside it, against the
# best of each limit at its size (the lower limit at 256 MiB, the better of
# the two byte streams, the streams in a call), with the samples left out
# counted; a share above a limit flagged, and stopped where the row's median
# is above the limit by more than the spread of the limit's own samples;
# rows that lost repetitions, or every sample, marked and named instead of
# printing what they lack as figures; and a stop, naming the figure, when a
# limit has none or the results are not the benchmark's own: an error, not
# a table with a hole in it.
# SYNTHETIC is a small made-up run whose figures tell those apart; WORKLOADS
# (bench_workloads.json), the same with made-up callers' workloads, each
# figure unlike the others, and a row of the recursion and of the reversed
# copy, so that its plot lacks no series; RESULTS, a small real one.
#   cmake -DJQ=... -DBASH=... -DTABLE=... -DSYNTHETIC=... -DWORKLOADS=... -DRESULTS=... -DWORK=...
#         -P table_test.cmake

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
# may use $limit, the load limit of the results (loadLimit's best), and
# repetition(run; i), a repetition of a run.
set(helpers
    "def repetition($run; $i): .benchmarks[] | select(.run_name == $run and .run_type == \"iteration\" and .repetition_index == $i);
     ([.benchmarks[] | select(.run_type == \"iteration\" and .run_name == \"loadLimit/manual_time\") | .bytes_per_cycle]
      | max) as $limit
     | ")
function(break_results name filter)
  set(from "${RESULTS}")
  if(ARGC GREATER 2)
    set(from "${ARGV2}")
  endif()
  execute_process(COMMAND "${JQ}" "${helpers}${filter}" "${from}" OUTPUT_FILE "${WORK}/${name}.json"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "jq could not make ${name} from ${from} (${result})")
  endif()
endfunction()

function(tables_of name what)
  table("${WORK}/${name}.json" result output errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "table.sh failed (${result}) on ${what}: ${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# Each pattern is one argument, read by its index: ARGN would split it at
# every semicolon, and each piece would match anywhere on its own.
function(expect what output)
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 2 ${last})
    if(NOT output MATCHES "${ARGV${i}}")
      message(FATAL_ERROR "table.sh's tables on ${what} lack ${ARGV${i}}:\n${output}")
    endif()
  endforeach()
endfunction()

function(expect_stop name what expected)
  table("${WORK}/${name}.json" result output errors)
  if(result EQUAL 0 OR NOT errors MATCHES "${expected}")
    message(FATAL_ERROR "table.sh ended with ${result} on ${what}, saying:\n${errors}\n${output}")
  endif()
endfunction()

set(header "[^\n]*\n[^\n]*\n")

# The made-up run: at 256 MiB the memory's streams (2.00) are below the
# loads (3.00); the ceiling is the unhinted streams at 64 KiB and the
# hinted ones at 256 MiB; each build's repetitions' medians differ, so that
# their median is neither the lowest nor the highest; and 1536 B is no
# whole number of KiB.
table("${SYNTHETIC}" result output errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "table.sh failed (${result}) on made-up results: ${errors}")
endif()
expect(
  "made-up results" "${output}"
  "the load limit, 3\\.00, the best clean sample of independent byte loads \\(loadLimit\\) 3\\.00 \\(2\\.94\\);"
  "two streams from memory, one up and one down, 2\\.00 \\(1\\.90\\)\\. At 256 MiB the limit is the lower of the two, 2\\.00\\."
  "\nAt 256 B, against the load limit, 3\\.00; the ceiling, 2\\.80: byte loads without hints 2\\.80 \\(2\\.78\\), with hints 2\\.70 \\(2\\.69\\); in a call, 2\\.50 \\(2\\.45\\):\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.45 \\(2\\.15\\) \\| 82% \\| 88% \\| 98% \\| @32 \\| 2\\.30 \\(2\\.25\\) \\| 77% \\| 82% \\| 92% \\| 40 of 400 \\|\n"
  "\nAt 1536 B, against the load limit, 3\\.00; the ceiling not measured at this size:\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.70 \\(2\\.40\\) \\| 90% \\| – \\| – \\| @32 \\| 2\\.60 \\(2\\.55\\) \\| 87% \\| – \\| – \\|"
  "\nAt 64 KiB, against the load limit, 3\\.00; the ceiling, 2\\.50: byte loads without hints 2\\.50 \\(2\\.45\\), with hints 2\\.40 \\(2\\.38\\):\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.45 \\(2\\.15\\) \\| 82% \\| 98% \\| – \\| @32 \\| 2\\.20 \\(2\\.15\\) \\| 73% \\| 88% \\| – \\|"
  "\nAt 256 MiB, against the lower limit, 2\\.00; the ceiling, 1\\.95: byte loads without hints 1\\.90 \\(1\\.88\\), with hints 1\\.95 \\(1\\.90\\):\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 1\\.80 \\(1\\.50\\) \\| 90% \\| 92% \\| – \\| @32 \\| 1\\.70 \\(1\\.65\\) \\| 85% \\| 87% \\| – \\| 40 of 400 \\|\n\\| as built here \\| 1 \\| – \\| 1\\.70 \\(1\\.69\\) \\| 85% \\|"
  "\n\\| 256 B \\| 0\\.26 \\| 0\\.13 @16 \\| 2\\.00 \\|\n\\| 1536 B \\| 1\\.54 \\| 0\\.77 @16 \\| 2\\.00 \\|\n\\| 64 KiB \\| 65\\.54 \\| [^\n]*\n\\| 256 MiB \\| 268435\\.46 \\|"
  "\n\\| 16 B \\| 1536 B \\|\n\\|---:\\|---:\\|\n\\| 1\\.50 \\| 2\\.25 \\|\n")

# The ceiling is the best of the byte loads' shapes: where the spaced loads
# run fastest, the builds are held to them.
break_results(
  spaced
  ".benchmarks += [.benchmarks[] | select(.run_name | startswith(\"byteStreams unhinted/65536/\"))
                   | .run_name |= sub(\"unhinted\"; \"spaced\") | .name |= sub(\"unhinted\"; \"spaced\")
                   | .bytes_per_cycle = 2.60]"
  "${SYNTHETIC}")
tables_of(spaced "results with the spaced loads fastest")
expect("results with the spaced loads fastest" "${output}"
       "\nAt 64 KiB, against the load limit, 3\\.00; the ceiling, 2\\.60: byte loads without hints 2\\.50 \\(2\\.45\\), with hints 2\\.40 \\(2\\.38\\), spaced 2\\.60 \\([^)]*\\):\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.45 \\(2\\.15\\) \\| 82% \\| 94% \\|")

# The callers' workloads: each test's best call over its repetitions and
# placements, against the faster of std::equal and the index loop at its
# best placement, as the test's build compiles them where the run has
# them (g++ -O2 on one mix, not the other; g++ -O2 unpadded against
# g++ -O2's) and as the benchmark does elsewhere; the build's peers as rows, no columns; the workloads in their order whatever the run's; a
# workload without its word list named once as skipped, not as an error;
# a run that reported wrong verdicts marked and named. In WORKLOADS, two
# mixes in the order opposite to table.sh's, each of the program as built,
# g++ -O2 at @0 and @32, std::equal at one or two placements, the index
# loop and the floor in two repetitions of differing figures, one of them
# an error of wrong verdicts; and the words, skipped. Like against like,
# each test's median over all its runs, every placement and repetition
# (g++ -O2's of four runs lies between its placements, as no best does),
# against the faster peer's median taken the same way.
table("${WORKLOADS}" result output errors)
if(NOT result EQUAL 0 OR errors MATCHES "skipped" OR NOT errors MATCHES "g\\+\\+ -O2 @32/manual_time reported no figures: wrong verdicts")
  message(FATAL_ERROR "table.sh ended with ${result} on results with workloads, saying:\n${errors}")
endif()
expect(
  "results with workloads" "${output}"
  "\n\\| workload \\| faster peer \\| as built here \\| g\\+\\+ -O2 \\| g\\+\\+ -O2 unpadded \\| first pair only \\(floor\\) \\|\n\\|---\\|---\\|---:\\|---:\\|---:\\|---:\\|\n"
  "\n\\| 1-32 B, 0%, first pair 95% \\| 2\\.10 ns, 8\\.60 cycles, std::equal @16 \\| 2\\.10× \\| 2\\.29× \\(2\\.19×\\) ! \\| – \\| 0\\.48× \\|\n\\| 1-32 B, 0%, any pair \\| 8\\.00 ns, 32\\.50 cycles, index loop @0 \\| 1\\.18× \\| 1\\.21× \\(0\\.95×\\) \\| 1\\.10× \\| 0\\.14× \\|\n\n"
  "\n\\| 1-32 B, 0%, any pair \\| g\\+\\+ -O2 \\| 2 \\| @32 \\| 8\\.20 ns, 33\\.00 cycles \\| @0 \\| 10\\.40 ns, 41\\.00 cycles \\| 1\\.21× \\| 4 of 32 \\|\n"
  "\n\\| 1-32 B, 0%, any pair \\| index loop \\| 1 \\| @0 \\| 8\\.00 ns, 32\\.50 cycles \\| @0 \\| 8\\.00 ns, 32\\.50 cycles \\| 1\\.00× \\| 2 of 16 \\|\n\\| 1-32 B, 0%, any pair \\| index loop \\(g\\+\\+ -O2\\) \\| 2 \\| @32 \\| 8\\.60 ns, 34\\.50 cycles \\| @0 \\| 9\\.00 ns, 36\\.50 cycles \\| 1\\.05× \\| 4 of 32 \\|\n\\| 1-32 B, 0%, any pair \\| std::equal \\(g\\+\\+ -O2\\) \\| 1 \\| @0 \\| 9\\.20 ns, 37\\.00 cycles \\| @0 \\| 9\\.20 ns, 37\\.00 cycles \\| 1\\.07× \\| 2 of 16 \\|\n"
  "\n\\| 1-32 B, 0%, first pair 95% \\| std::equal \\| 2 \\| @16 \\| 2\\.10 ns, 8\\.60 cycles \\| @0 \\| 2\\.20 ns, 8\\.80 cycles \\| 1\\.05× \\| 4 of 32 \\|\n"
  "\n\\| workload \\| faster peer, median \\| as built here \\| g\\+\\+ -O2 \\| g\\+\\+ -O2 unpadded \\| first pair only \\(floor\\) \\|\n\\|---\\|---\\|---:\\|---:\\|---:\\|---:\\|\n"
  "\\| 1-32 B, 0%, first pair 95% \\| 2\\.1[78] ns, 8\\.75 cycles, std::equal \\(4\\) \\| 2\\.05× \\(2\\) \\| 2\\.16× \\(3\\) ! \\| – \\| 0\\.47× \\(2\\) \\|\n"
  "\\| 1-32 B, 0%, any pair \\| 8\\.05 ns, 32\\.63 cycles, index loop \\(2\\) \\| 1\\.17× \\(2\\) \\| 1\\.06× \\(4\\) \\| 1\\.07× \\(2\\) \\| 0\\.14× \\(2\\) \\|\n\n"
  "\nWorkloads skipped:\n\n- words: skipped, no words in /nowhere \\(Debian: wamerican\\)\n"
  "\n- workload/1-32 B, 0%, first pair 95%/g\\+\\+ -O2 @32/iterations:1000/manual_time: 1 of its 2 repetitions are missing; reported an error: wrong verdicts: 3 true of 4096 calls, where 0 are\\.\n")
if(output MATCHES "\n\\| words")
  message(FATAL_ERROR "table.sh tabled the skipped word list:\n${output}")
endif()

# A best sample above a limit, its row's median below it: the noise of a
# best, flagged, however far above it reads. A row whose median reads
# above the limit by more than the spread of the limit's samples: a stop
# that names the row and the limit, for each limit. The ceiling at 64 KiB
# and the streams in a call at 256 B spread 2%, the memory's streams 5%.
set(build_at "(.benchmarks[] | select(.run_name == \"g++ -O2 @0/SIZE/manual_time\" and .repetition_index == 1))")
set(row_at "(.benchmarks[] | select(.run_name == \"g++ -O2 @0/SIZE/manual_time\" and .run_type == \"iteration\"))")
string(REPLACE SIZE 65536 at_64k "${build_at}")
string(REPLACE SIZE 65536 row_64k "${row_at}")
string(REPLACE SIZE 256 row_256 "${row_at}")
string(REPLACE SIZE 268435456 row_far "${row_at}")
break_results(within_the_ceiling "${at_64k} |= (.bytes_per_cycle = 2.52)" "${SYNTHETIC}")
tables_of(within_the_ceiling "results a little above the ceiling")
expect("results a little above the ceiling" "${output}"
       "At 64 KiB[^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.52 \\([^)]*\\) \\| 84% \\| 101% ~ \\| – \\|")
break_results(best_above_the_ceiling "${at_64k} |= (.bytes_per_cycle = 2.60)" "${SYNTHETIC}")
tables_of(best_above_the_ceiling "results whose best sample alone is above the ceiling")
expect("results whose best sample alone is above the ceiling" "${output}"
       "At 64 KiB[^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.60 \\([^)]*\\) \\| 87% \\| 104% ~ \\| – \\|")
foreach(case IN ITEMS "${row_64k} |= (.bytes_per_cycle = 2.56 | .bytes_per_cycle_median = 2.56):@0/65536/manual_time reads 102% of the ceiling at its median sample, beyond the spread of the limit's samples \\(2%\\)"
                      "${row_256} |= (.bytes_per_cycle = 2.60 | .bytes_per_cycle_median = 2.60):@0/256/manual_time reads 104% of the ceiling in a call at its median sample, beyond the spread of the limit's samples \\(2%\\)"
                      "(${row_far} |= (.bytes_per_cycle = 2.12 | .bytes_per_cycle_median = 2.12)) | (.benchmarks[] | select(.run_name | startswith(\"byteStreams\"))) |= (.bytes_per_cycle = 3):@0/268435456/manual_time reads 106% of the limit at its median sample, beyond the spread of the limit's samples \\(5%\\)")
  string(FIND "${case}" ":" colon REVERSE)
  string(SUBSTRING "${case}" 0 ${colon} change)
  math(EXPR colon "${colon} + 1")
  string(SUBSTRING "${case}" ${colon} -1 expected)
  break_results(above "${change}" "${SYNTHETIC}")
  expect_stop(above "results above a limit (${change})" "${expected}")
endforeach()

# Results of the earlier benchmarks: no samples, each repetition one timed
# loop, the load limit as loads_per_cycle, copies named #1 and #2. Each
# repetition is read as a sample: the best at 64 KiB is neither the one
# whose clock estimates disagreed nor the one under a millisecond.
break_results(
  earlier
  ".benchmarks |= map(del(.samples, .left_out, .left_out_for_clock, .bytes_per_cycle_median, .canary_best, .call_ns)
                      | .iterations = 1000 | .real_time = 2000 | .run_name |= sub(\"/manual_time$\"; \"/real_time\")
                      | .run_name |= sub(\" @32/\"; \" #2/\"))
   | (.benchmarks[] | select(.run_name == \"loadLimit/real_time\")) |= (.loads_per_cycle = .bytes_per_cycle | del(.bytes_per_cycle))
   | (.benchmarks[] | select(.run_name == \"g++ -O2 @0/65536/real_time\")) |= (.clock_agreed = (if .repetition_index == 1 then 0 else 1 end)
                                                                            | .real_time = (if .repetition_index == 0 then 0.5 else 2000 end))"
  "${SYNTHETIC}")
tables_of(earlier "results of the earlier benchmark")
expect(
  "results of the earlier benchmark" "${output}"
  "Made by an earlier benchmark[^\n]*: 37 repetitions, of which 2 were left out, 1 for clock estimates that disagreed and the rest for a loop of under a millisecond\\."
  "independent byte loads \\(loadLimit\\) 3\\.00 \\(2\\.96\\); two streams"
  "\nAt 64 KiB[^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.25 \\(2\\.25\\) \\| 75% \\| 90% \\| – \\| #2 \\| 2\\.20 \\(2\\.20\\) \\| 73% \\| 88% \\| – \\| 2 of 4 \\|"
  "\n\\| 16 B \\| 1536 B \\|\n\\|---:\\|---:\\|\n\\| 2000\\.00 \\| 2000\\.00 \\|\n")

# The stored results: two placements of g++ -O2, three repetitions of each
# row. Each cell is its row's best repetition; the shares are best against
# best; the samples left out are those of every placement and repetition.
# They were made before the streams were measured without hints, and so
# have no ceiling.
table("${RESULTS}" result output errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "table.sh failed (${result}) on complete results: ${errors}")
endif()
expect(
  "complete results" "${output}"
  "Machine: AMD EPYC \\(AuthenticAMD, family 25, model 17\\)"
  "over the run: 5,778 samples of some 0.2 ms each, of which 2,953 were left out, 1,308 for a clock that moved"
  "the load limit, 3\\.00, the best clean sample of independent byte loads \\(loadLimit\\) 3\\.00 \\(2\\.99\\); the same loads as a canary around each sample read up to 3\\.00, short bursts whose best reads high, and set no limit;"
  "At 64 KiB, against the load limit, 3\\.00; the ceiling not measured at this size, byte loads with hints only, 2\\.88 \\(2\\.87\\):\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.57 \\(2\\.57\\) \\| 86% \\| – \\| – \\| @32 \\| 2\\.55 \\(2\\.55\\) \\| 85% \\| – \\| – \\| 245 of 384 \\|\n\\| as built here \\| 1 \\|"
  "At 1 KiB, against the load limit[^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.62 \\(2\\.61\\) \\| 87% \\|"
  "At 4 KiB, against the load limit, 3\\.00; the ceiling not measured at this size:\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @32 \\| [^|]* \\| 89% \\| – \\|"
  "At 256 MiB, against the lower limit, 3\\.00; [^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| [^|]* \\| 78% \\| – \\| – \\| @32 \\| [^|]* \\| 78% \\| – \\| – \\|"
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
       "At 64 KiB[^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.91 \\([^)]*\\) \\| 97% \\| – \\| – \\| @32 \\| 2\\.55 \\([^)]*\\) \\| 85% \\| – \\| – \\| 42 of 420 \\|")

# A canary that read more loads a cycle than loadLimit did is shown, and
# sets no limit: a canary's best reads high.
break_results(fast_canary "(repetition(\"isPalindrome/16/manual_time\"; 0)) |= (.canary_best = 3.2)")
tables_of(fast_canary "results with a canary faster than loadLimit")
expect("results with a canary faster than loadLimit" "${output}"
       "the load limit, 3\\.00, the best clean sample of independent byte loads \\(loadLimit\\) 3\\.00 [^\n]* the same loads as a canary around each sample read up to 3\\.20,"
       "At 64 KiB, against the load limit, 3\\.00; [^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 2\\.57 \\([^)]*\\) \\| 86% \\|")

# Above the load limit by no more than the spread of loadLimit's samples
# (0.08%): flagged. A row whose median is beyond it: a stop that names the
# row.
break_results(noise "(repetition(\"g++ -O2 @0/4096/manual_time\"; 2)) |= (.bytes_per_cycle = $limit * 1.0005)")
tables_of(noise "results a little above the load limit")
expect("results a little above the load limit" "${output}"
       "At 4 KiB[^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\| @0 \\| 3\\.00 \\([^)]*\\) \\| 100% ~ \\| – \\|")
break_results(above_load_limit "(.benchmarks[] | select(.run_name == \"g++ -O2 @32/4096/manual_time\" and .run_type == \"iteration\")) |= (.bytes_per_cycle = $limit * 1.01 | .bytes_per_cycle_median = $limit * 1.01)")
expect_stop(above_load_limit "results above the load limit"
            "g\\+\\+ -O2 @32/4096/manual_time reads 101% of the limit at its median sample, beyond the spread of the limit's samples \\(0\\.[0-9]%\\)")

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
  "At 4 KiB[^\n]*\n\n${header}\\| g\\+\\+ -O2 \\| 2 \\(1 without a clean sample\\) ! \\| @32 \\| [^|]* \\| 89% \\| – \\| – \\| @32 \\|"
  "\n\\| 1 KiB \\| – ! \\|"
  "\n- g\\+\\+ -O2 @0/1024/manual_time: 1 of its 3 repetitions are missing\\.\n"
  "\n- g\\+\\+ -O2 @0/4096/manual_time: no clean sample in any of its repetitions: ${lost_label}\\.\n"
  "\n- isPalindrome/1024/manual_time: no clean sample in any of its repetitions")

# Each limit in turn reported an error instead of its figure, and the load
# limit kept no sample in any repetition; results of which some rows hold
# samples and some not,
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
break_results(mixed "del(.benchmarks[0].samples)")
expect_stop(mixed "results with and without samples" "not one run's")
break_results(aggregates ".benchmarks |= map(select(.run_type == \"aggregate\"))")
expect_stop(aggregates "the aggregates alone" "only aggregates")
message("table.sh made its tables of bests against the limits of each size, flagged or stopped on a share above a limit, marked and named the rows that lost repetitions, and stopped when a limit was missing")
