# Fails unless every core on record in RECORDS (a folder per core) keeps
# its results compressed as bench.json.gz, and, with WHAT=tables, unless
# bench/table.sh makes from them the table.md kept beside them, byte for
# byte; with WHAT=plots, unless bench/plot.gp draws a PNG from each, and
# from WORKLOADS, a made-up run with the callers' workloads read from a
# folder of a long name, a PNG with their panel (1,240 pixels high rather
# than 680) and not a word on its standard error, where gnuplot says what
# data it could not read.
#   cmake -DWHAT=tables|plots -DJQ=... -DBASH=... -DGNUPLOT=... -DTABLE=... -DPLOT=... -DRECORDS=...
#         -DWORKLOADS=... -DWORK=... -P bench_records_test.cmake

if(NOT JQ OR NOT BASH)
  message("skipped: jq or bash not found")
  return()
endif()
if(WHAT STREQUAL "plots" AND NOT GNUPLOT)
  message("skipped: gnuplot not found (Debian: gnuplot-nox)")
  return()
endif()

file(GLOB cores LIST_DIRECTORIES true "${RECORDS}/*")
list(FILTER cores EXCLUDE REGEX "/[^/]*[.][^/]*$")
list(LENGTH cores count)
if(count EQUAL 0)
  message(FATAL_ERROR "no core on record in ${RECORDS}")
endif()
foreach(core IN LISTS cores)
  get_filename_component(name "${core}" NAME)
  if(NOT EXISTS "${core}/bench.json.gz")
    message(FATAL_ERROR "${name} keeps no bench.json.gz")
  endif()
  if(WHAT STREQUAL "tables")
    execute_process(COMMAND "${BASH}" "${TABLE}" "${core}/bench.json.gz" RESULT_VARIABLE code
                    OUTPUT_FILE "${WORK}/${name}.table.md" ERROR_VARIABLE errors)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "table.sh failed (${code}) on ${name}'s results: ${errors}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${core}/table.md" "${WORK}/${name}.table.md"
                    RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      message(FATAL_ERROR "${name}/table.md is not what table.sh makes of its results now: "
                          "compare ${WORK}/${name}.table.md, and commit it where the change is meant")
    endif()
  else()
    set(png "${WORK}/${name}.png")
    file(REMOVE "${png}")
    execute_process(COMMAND "${GNUPLOT}" -e "json='${core}/bench.json.gz'" "${PLOT}" RESULT_VARIABLE code
                    OUTPUT_FILE "${png}" ERROR_VARIABLE errors)
    file(READ "${png}" signature LIMIT 8 HEX)
    if(NOT code EQUAL 0 OR NOT signature STREQUAL "89504e470d0a1a0a")
      message(FATAL_ERROR "plot.gp drew no PNG (${code}) of ${name}'s results: ${errors}")
    endif()
  endif()
endforeach()
if(WHAT STREQUAL "plots")
  # Read from a folder of a long name, as a clone in a temporary folder has:
  # a command that grows with the path must still reach the shell whole.
  string(REPEAT "long" 40 long)
  file(MAKE_DIRECTORY "${WORK}/${long}")
  configure_file("${WORKLOADS}" "${WORK}/${long}/bench.json" COPYONLY)
  set(png "${WORK}/workloads.png")
  file(REMOVE "${png}")
  execute_process(COMMAND "${GNUPLOT}" -e "json='${WORK}/${long}/bench.json'" "${PLOT}" RESULT_VARIABLE code
                  OUTPUT_FILE "${png}" ERROR_VARIABLE errors)
  # The signature, then the header's width and height.
  file(READ "${png}" header LIMIT 24 HEX)
  if(NOT code EQUAL 0 OR NOT errors STREQUAL "" OR NOT header MATCHES "^89504e470d0a1a0a.*000003c0000004d8$")
    message(FATAL_ERROR "plot.gp drew no PNG of 960 by 1,240 pixels (${code}, ${header}) of the callers' workloads: ${errors}")
  endif()
endif()
message("${count} cores on record: their ${WHAT} made from their stored results")
