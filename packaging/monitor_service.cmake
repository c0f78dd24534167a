# The monitor's systemd service and the tmpfiles.d line that links its figures
# into the node exporter's textfile folder. `cmake --install` puts them in
# lib/systemd/system and lib/tmpfiles.d under the prefix (component
# "monitor_service"). The service names the program under the prefix of the
# install, so the file is made when installing, not when configuring.
include(GNUInstallDirs)
set(TARVO_SERVICE_NAME tarvo-cpu-speed-monitor)
set(TARVO_SERVICE_FILE ${PROJECT_BINARY_DIR}/packaging/${TARVO_SERVICE_NAME}.service)
install(CODE "
  set(TARVO_SERVICE_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/CPUSpeed\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/${TARVO_SERVICE_NAME}.service.in\" \"${TARVO_SERVICE_FILE}\" @ONLY)
" COMPONENT monitor_service)
install(FILES ${TARVO_SERVICE_FILE} DESTINATION lib/systemd/system COMPONENT monitor_service)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TARVO_SERVICE_NAME}.conf DESTINATION lib/tmpfiles.d COMPONENT monitor_service)
