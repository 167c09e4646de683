include_guard(GLOBAL)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# compress_for_install(<target> <file>): <file>.gz in the current build
# folder, built by <target> (part of the default build), compressed as
# Debian's tools do it, with no name or time in the gzip header, so that the
# same file always gives the same bytes.
function(compress_for_install target source)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${name}
    COMMAND ${GZIP_EXECUTABLE} -9nf ${name}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${name}.gz)
endfunction()
