# Fails unless bench/whole_run.sh --check holds a run to 80,000 instructions
# over the floor: passes 80,000, fails 80,001, and fails when callgrind
# fails or counts nothing. The programs are stand-ins, and callgrind is a
# stand-in that writes the count each case gives in callgrind's own format.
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

# <shipped count>:<exit status expected>:<what it must say>; a count of
# "fails" makes callgrind fail, "none" leaves its summary out.
set(floor 17221)
foreach(case IN ITEMS "97221:0:added: 80000 " "97222:1:adds more than 80000 instructions to the floor"
                      "fails:2:failed under callgrind" "none:2:counted no instructions")
  string(REPLACE ":" ";" case "${case}")
  list(GET case 0 shipped)
  list(GET case 1 expected_code)
  list(GET case 2 expected_text)
  # The stand-in reads neither environment nor options but the output file
  # and the program, as whole_run.sh passes them.
  set(summary "echo \"summary: ${shipped}\"")
  if(shipped STREQUAL "fails")
    set(summary "exit 1")
  elseif(shipped STREQUAL "none")
    set(summary "echo \"events: Ir\"")
  endif()
  file(CONFIGURE OUTPUT ${bin}/valgrind @ONLY
       CONTENT "#!/bin/sh
for arg; do
  case \"$arg\" in
  --callgrind-out-file=*) out=\${arg#*=} ;;
  esac
  program=$arg
done
case \"$program\" in
*/write_floor) echo \"summary: ${floor}\" > \"$out\" ;;
*) { ${summary}; } > \"$out\" || exit 1 ;;
esac
")
  file(CHMOD ${bin}/valgrind PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${bin}:$ENV{PATH}" "${BASH}" "${WHOLE_RUN}" --check ${build}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}${err}" "${expected_text}" found)
  if(NOT code EQUAL expected_code OR found EQUAL -1)
    message(FATAL_ERROR "whole_run.sh --check on a count of ${shipped} ended with ${code}, not ${expected_code}, "
                        "or did not say \"${expected_text}\":\n${out}${err}")
  endif()
endforeach()
message("whole_run.sh --check held the run to 80,000 instructions over the floor and failed when callgrind did")
