# Fails unless bench/whole_run.sh --check holds a run to its start-up goal
# over the floor and its floor to what an empty environment costs, each
# bound as the script states it: passes at each bound and fails one past
# it, and fails when callgrind fails or counts nothing. The programs are
# stand-ins, and callgrind is a stand-in that writes the count each case
# gives in callgrind's own format, plus the 470 instructions a C library's
# start-up takes for each variable of the environment it is given: the
# script's counts are right only where it empties the environment, as this
# test, run under its caller's, cannot.
#   cmake -DBASH=... -DWHOLE_RUN=... -DWORK=... -P bench_whole_run_test.cmake

if(NOT BASH)
  message("skipped: bash not found")
  return()
endif()

set(build ${WORK}/whole_run_build)
set(bin ${WORK}/whole_run_bin)
file(REMOVE_RECURSE ${build} ${bin})
foreach(program IN ITEMS palindrome bench/write_floor bench/palindrome_dynamic)
  file(CONFIGURE OUTPUT ${build}/${program} CONTENT "#!/bin/sh\nexit 0\n")
  file(CHMOD ${build}/${program} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

# run_case(<floor> <shipped> <exit status expected> <what it must say>): a
# shipped count of "fails" makes callgrind fail, "none" leaves its summary
# out. Sets output to what the script printed.
function(run_case floor shipped expected_code expected_text)
  set(summary "echo \"summary: $((${shipped} + environment))\"")
  if(shipped STREQUAL "fails")
    set(summary "exit 1")
  elseif(shipped STREQUAL "none")
    set(summary "echo \"events: Ir\"")
  endif()
  # The stand-in reads no option but the output file and the program, as
  # whole_run.sh passes them; the shell that runs it sets PWD itself.
  file(CONFIGURE OUTPUT ${bin}/valgrind @ONLY
       CONTENT "#!/bin/sh
environment=$(($(env | grep -vc '^PWD=') * 470))
for arg; do
  case \"$arg\" in
  --callgrind-out-file=*) out=\${arg#*=} ;;
  esac
  program=$arg
done
case \"$program\" in
*/write_floor) echo \"summary: $((${floor} + environment))\" > \"$out\" ;;
*) { ${summary}; } > \"$out\" || exit 1 ;;
esac
")
  file(CHMOD ${bin}/valgrind PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${bin}:$ENV{PATH}" "${BASH}" "${WHOLE_RUN}" --check ${build}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}${err}" "${expected_text}" found)
  if(NOT code EQUAL expected_code OR found EQUAL -1)
    message(FATAL_ERROR "whole_run.sh --check on a floor of ${floor} and a count of ${shipped} ended with ${code}, "
                        "not ${expected_code}, or did not say \"${expected_text}\":\n${out}${err}")
  endif()
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

# The bounds, as the script states them, from a run well within both.
set(floor 17221)
math(EXPR shipped "${floor} + 1000")
run_case(${floor} ${shipped} 0 "added: 1000 of at most ")
if(NOT output MATCHES "floor: ${floor} of at most ([0-9]+), added: 1000 of at most ([0-9]+) ")
  message(FATAL_ERROR "whole_run.sh --check did not state its bounds:\n${output}")
endif()
set(floor_most ${CMAKE_MATCH_1})
set(limit ${CMAKE_MATCH_2})
if(floor_most LESS floor)
  message(FATAL_ERROR "whole_run.sh holds the floor to ${floor_most}, below the ${floor} it takes on record")
endif()

math(EXPR at_limit "${floor} + ${limit}")
math(EXPR past_limit "${at_limit} + 1")
run_case(${floor} ${at_limit} 0 "added: ${limit} of at most ${limit} ")
run_case(${floor} ${past_limit} 1 "adds more than ${limit} instructions to the floor")
math(EXPR past_floor "${floor_most} + 1")
run_case(${floor_most} ${at_limit} 0 "floor: ${floor_most} of at most ${floor_most},")
run_case(${past_floor} ${at_limit} 1 "more than the ${floor_most} it takes in an empty environment")
run_case(${floor} fails 2 "failed under callgrind")
run_case(${floor} none 2 "counted no instructions")
message("whole_run.sh --check held the run to ${limit} instructions over the floor and the floor to ${floor_most}, "
        "and failed when callgrind did")
