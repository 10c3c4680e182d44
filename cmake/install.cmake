# What `cmake --install` (and `make install PREFIX=... DESTDIR=...`) puts
# where: the two programs, the sample database, the manual pages, the README
# and the licence; and in the component "web" (`make install-web`) the
# manual page of quendar-web, whose server and page src/web installs. The manual pages name the installed sample database, so
# they are written at install time, for the prefix installed to.
include(GNUInstallDirs)

install(TARGETS quendar quendar-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Only the database's own files: a PRINTER.TXT that `make run` left there stays behind.
install(DIRECTORY ${CMAKE_BINARY_DIR}/sample-db/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/quendar/sample-db
  FILES_MATCHING PATTERN "*.BIN" PATTERN "*.DAT" PATTERN "@*.OVL")

set(QUENDAR_MAN_SOURCE ${CMAKE_SOURCE_DIR}/man)
set(QUENDAR_MAN_BUILD ${CMAKE_BINARY_DIR}/man)
install(CODE "
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  foreach(page quendar.1 quendar-db.1)
    configure_file(\"${QUENDAR_MAN_SOURCE}/\${page}\" \"${QUENDAR_MAN_BUILD}/\${page}\" @ONLY)
  endforeach()
")
install(FILES ${QUENDAR_MAN_BUILD}/quendar.1 ${QUENDAR_MAN_BUILD}/quendar-db.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# quendar-web(1) names the installed page and sample database as well.
if(TARGET quendar-web)
  install(CODE "
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${QUENDAR_MAN_SOURCE}/quendar-web.1\" \"${QUENDAR_MAN_BUILD}/quendar-web.1\" @ONLY)
  " COMPONENT web EXCLUDE_FROM_ALL)
  install(FILES ${QUENDAR_MAN_BUILD}/quendar-web.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT web EXCLUDE_FROM_ALL)
endif()
