# sprout_add_manpage(PAGE.in): a manual page of one of the programs. CMake
# fills in the version (PAGE in the build folder, for `man -l`), gzip
# compresses it as Debian's tools expect, and it is installed with the
# programs into the folder of its section, the last character of PAGE.
function(sprout_add_manpage source)
  get_filename_component(page ${source} NAME_WLE)
  string(REGEX MATCH "[1-9]$" section ${page})
  if(NOT section)
    message(FATAL_ERROR "sprout_add_manpage: ${page} does not end in a section")
  endif()
  set(built ${CMAKE_CURRENT_BINARY_DIR}/${page})
  configure_file(${source} ${built} @ONLY)
  # -n keeps the name and time out of the header, so that the same page
  # always compresses to the same bytes.
  add_custom_command(OUTPUT ${built}.gz
    COMMAND gzip -9 -n -k -f ${page}
    DEPENDS ${built}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Compressing manual page ${page}"
    VERBATIM)
  string(REPLACE "." "_" name ${page})
  add_custom_target(manpage_${name} ALL DEPENDS ${built}.gz)
  install(FILES ${built}.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
          COMPONENT programs)
endfunction()
