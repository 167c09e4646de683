# Installs the build into a folder of its own through DESTDIR, as a package
# build does, checks that exactly the program, its manual and the licence
# arrive at the build's full paths, and runs the installed program, under
# EMULATOR if given (a cross build's). Leaves the build's
# install_manifest.txt as it was: it lists what a real install put where,
# and whoever installed the build may remove those files by it.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DDESTDIR=... -DBINDIR=... -DMANDIR=... -DDOCDIR=...
#         [-DEMULATOR=...] -P install_test.cmake

file(REMOVE_RECURSE "${DESTDIR}")
set(ENV{DESTDIR} "${DESTDIR}")
set(config "")
if(CONFIG)
  set(config --config "${CONFIG}")
endif()

# cmake --install writes the manifest anew: a copy of the one there, kept
# beside DESTDIR with its time stamps, is put back once it has run.
set(manifest "${BUILD_DIR}/install_manifest.txt")
set(kept "${DESTDIR}-manifest")
file(REMOVE_RECURSE "${kept}")
set(manifest_before "none")
if(EXISTS "${manifest}")
  file(READ "${manifest}" manifest_before HEX)
  string(PREPEND manifest_before "file ")
  file(COPY "${manifest}" DESTINATION "${kept}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" ${config} RESULT_VARIABLE result
                OUTPUT_QUIET)
if(EXISTS "${kept}/install_manifest.txt")
  file(RENAME "${kept}/install_manifest.txt" "${manifest}")
else()
  file(REMOVE "${manifest}")
endif()
file(REMOVE_RECURSE "${kept}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(manifest_after "none")
if(EXISTS "${manifest}")
  file(READ "${manifest}" manifest_after HEX)
  string(PREPEND manifest_after "file ")
endif()
if(NOT manifest_after STREQUAL manifest_before)
  message(FATAL_ERROR "${manifest} is not as it was before the staged install")
endif()

# Debian's copyright file and changelog belong to the
# package alone. The licence comes unless the build turned it off.
set(expected "${BINDIR}/palindrome" "${MANDIR}/man1/palindrome.1.gz")
load_cache("${BUILD_DIR}" READ_WITH_PREFIX build_ PALINDROME_INSTALL_LICENSE)
if(build_PALINDROME_INSTALL_LICENSE)
  list(APPEND expected "${DOCDIR}/LICENSE")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${DESTDIR}" "${DESTDIR}/*")
list(TRANSFORM installed PREPEND "/")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  list(JOIN installed "\n  " installed)
  list(JOIN expected "\n  " expected)
  message(FATAL_ERROR "installed:\n  ${installed}\nexpected:\n  ${expected}")
endif()

# gzip's header: magic 1f8b, method 08, no flags (so no file name), and a
# zero time stamp, as gzip -n writes it.
file(READ "${DESTDIR}${MANDIR}/man1/palindrome.1.gz" header LIMIT 8 HEX)
if(NOT header STREQUAL "1f8b080000000000")
  message(FATAL_ERROR "the manual is not gzip without name and time: ${header}")
endif()

execute_process(COMMAND ${EMULATOR} "${DESTDIR}${BINDIR}/palindrome" RESULT_VARIABLE result OUTPUT_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "racecar is a palindrome.\n")
  message(FATAL_ERROR "the installed program ended with ${result} and wrote '${output}'")
endif()
