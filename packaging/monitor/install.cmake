# The headless program and its service: component "monitor", the package
# tarvo-cpu-speed-monitor (packaging/CMakeLists.txt).
#   bin/cpuspeed-monitor
#   lib/systemd/system/tarvo-cpu-speed-monitor.service
#   /etc/default/tarvo-cpu-speed-monitor          the service's settings (a conffile)
#   libexec/tarvo-cpu-speed-monitor/textfile-link  makes the link into the node exporter's folder
#   share/tarvo-cpu-speed-monitor/prometheus/tarvo-cpu-speed.rules.yml
#   share/man/man1/cpuspeed-monitor.1.gz
#   share/doc/tarvo-cpu-speed-monitor/copyright, changelog.Debian.gz, README.Debian
# The service names the program under the prefix of the install, so its file is
# made when installing, not when configuring. The settings file is where the
# service reads it, whatever the prefix: a test installs with DESTDIR.
set(TARVO_SERVICE_NAME tarvo-cpu-speed-monitor)
set(TARVO_MONITOR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${TARVO_SERVICE_NAME})

install(TARGETS cpuspeed-monitor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT monitor)
# Made in a folder of its own for each install, so that installs to several
# prefixes at once (the tests do) do not write the same file.
install(CODE "
  set(TARVO_SERVICE_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/cpuspeed-monitor\")
  set(TARVO_TEXTFILE_LINK \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/${TARVO_SERVICE_NAME}/textfile-link\")
  string(RANDOM LENGTH 12 made)
  set(made \"${PROJECT_BINARY_DIR}/packaging/service-\${made}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/${TARVO_SERVICE_NAME}.service.in\" \"\${made}/${TARVO_SERVICE_NAME}.service\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE FILES \"\${made}/${TARVO_SERVICE_NAME}.service\")
  file(REMOVE_RECURSE \"\${made}\")
" COMPONENT monitor)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TARVO_SERVICE_NAME}.default DESTINATION /etc/default
        RENAME ${TARVO_SERVICE_NAME} COMPONENT monitor)
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/textfile-link DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${TARVO_SERVICE_NAME}
        COMPONENT monitor)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/prometheus/tarvo-cpu-speed.rules.yml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${TARVO_SERVICE_NAME}/prometheus COMPONENT monitor)

set(monitor_man_page ${CMAKE_CURRENT_BINARY_DIR}/man/cpuspeed-monitor.1)
set(monitor_doc ${CMAKE_CURRENT_BINARY_DIR}/doc-monitor)
add_custom_command(
  OUTPUT ${monitor_man_page}.gz ${monitor_doc}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${monitor_doc}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/cpuspeed-monitor.1 ${monitor_man_page}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${monitor_doc}/changelog
  COMMAND gzip -9nf ${monitor_man_page} ${monitor_doc}/changelog
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cpuspeed-monitor.1 ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the monitor's manual page and changelog"
  VERBATIM)
add_custom_target(tarvo_monitor_packaging_files ALL DEPENDS ${monitor_man_page}.gz ${monitor_doc}/changelog.gz)
install(FILES ${monitor_man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT monitor)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_CURRENT_LIST_DIR}/README.Debian
        DESTINATION ${TARVO_MONITOR_DOC_DIR} COMPONENT monitor)
install(FILES ${monitor_doc}/changelog.gz DESTINATION ${TARVO_MONITOR_DOC_DIR} RENAME changelog.Debian.gz
        COMPONENT monitor)
