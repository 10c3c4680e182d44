# What `cmake --install` (and `make install PREFIX=... DESTDIR=...`) puts
# where: the two programs, the sample database, the manual pages, the README,
# the licence and the bash completion; and in the component "web" (`make
# install-web`) the manual page and the completion of quendar-web, whose server and page src/web installs. The manual pages name the installed sample database, so
# they are written at install time, for the prefix installed to.
include(GNUInstallDirs)

install(TARGETS quendar quendar-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Only the database's own files: a PRINTER.TXT that `make run` left there stays behind.
install(DIRECTORY ${CMAKE_BINARY_DIR}/sample-db/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/quendar/sample-db
  FILES_MATCHING PATTERN "*.BIN" PATTERN "*.DAT" PATTERN "@*.OVL")

set(QUENDAR_MAN_SOURCE ${CMAKE_SOURCE_DIR}/man)
# Each install writes its pages in a folder of its own, named by where it
# installs to, and removes it once they are installed: two installs at once
# (another DESTDIR, another prefix) would otherwise write the same file,
# each over the other's.
function(quendar_install_man_pages component)
  set(pages ${ARGN})
  set(code "
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    string(SHA1 stage \"\$ENV{DESTDIR}|\${CMAKE_INSTALL_PREFIX}\")
    set(written \"${CMAKE_BINARY_DIR}/man/\${stage}\")
    set(files)
    foreach(page ${pages})
      configure_file(\"${QUENDAR_MAN_SOURCE}/\${page}\" \"\${written}/\${page}\" @ONLY)
      list(APPEND files \"\${written}/\${page}\")
    endforeach()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\"
      TYPE FILE FILES \${files})
    file(REMOVE_RECURSE \"\${written}\")
  ")
  if(component)
    install(CODE "${code}" COMPONENT ${component} EXCLUDE_FROM_ALL)
  else()
    install(CODE "${code}")
  endif()
endfunction()

quendar_install_man_pages("" quendar.1 quendar-db.1)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The bash completion, one file for both programs, under each one's name
# where bash-completion looks for it.
set(QUENDAR_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/completion/quendar.bash DESTINATION ${QUENDAR_COMPLETION_DIR} RENAME quendar-db)

# quendar-web(1) names the installed page and sample database as well.
if(TARGET quendar-web)
  quendar_install_man_pages(web quendar-web.1)
  install(FILES ${CMAKE_SOURCE_DIR}/completion/quendar.bash DESTINATION ${QUENDAR_COMPLETION_DIR} RENAME quendar-web
    COMPONENT web EXCLUDE_FROM_ALL)
endif()
