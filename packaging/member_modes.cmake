# Run by cpack once it has written the package: the ar archive's members
# (debian-binary, control.tar.*, data.tar.*) carry the modes their files had
# on disk, which the umask decides. Each member's mode is set to 0644 in its
# header, as dpkg-deb writes it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${package}" size)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  file(WRITE "${package}.mode" "100644  ")
  # Each header: name (16), time (12), owner (6), group (6), mode (8),
  # size (10), then a 2-byte end; members start on even offsets.
  set(header 8)
  while(header LESS size)
    file(READ "${package}" fields OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${fields}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at offset ${header}")
    endif()
    math(EXPR mode_at "${header} + 40")
    execute_process(COMMAND dd "if=${package}.mode" "of=${package}" bs=1 seek=${mode_at} conv=notrunc
                            status=none RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "could not set the mode of a member of ${package}")
    endif()
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE "${package}.mode")
endforeach()
