# What an installation holds beyond the plug-ins and the host program: the
# illuminant/observer table where the LumoVane3300A looks for it, the
# pkg-config file for hosts, the simulators, and man pages (DRIVERS_MAN_PAGES).
include(GNUInstallDirs)

option(DRIVERS_MAN_PAGES "Make man pages from the programs' --help with help2man" OFF)

set(DRIVERS_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/instrument-drivers)
install(FILES ${PROJECT_SOURCE_DIR}/data/IlluminantObserver.dat
        DESTINATION ${DRIVERS_DATA_INSTALL_DIR} COMPONENT Runtime)

if(NOT WIN32)
  # The registry stand-in: the A variant reads the table's folder from it.
  set(DRIVERS_ILLUMINANT_FILE ${CMAKE_INSTALL_FULL_DATADIR}/instrument-drivers/IlluminantObserver.dat)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/registry.ini.in
                 ${PROJECT_BINARY_DIR}/packaging/registry.ini @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/registry.ini
          DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/korvane COMPONENT Runtime)

  configure_file(${PROJECT_SOURCE_DIR}/packaging/instrument-drivers.pc.in
                 ${PROJECT_BINARY_DIR}/packaging/instrument-drivers.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/instrument-drivers.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

  install(TARGETS tvk-sim halvane-sim lumovane-sim
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Simulators)
endif()

# drivers_man_page(target summary): section 1 from `target --help`.
function(drivers_man_page target summary)
  if(NOT DRIVERS_MAN_PAGES OR WIN32)
    return()
  endif()
  find_program(HELP2MAN help2man REQUIRED)
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    # The simulators print their usage on standard error.
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr
            --version-string=${PROJECT_VERSION} --name=${summary}
            --output=${page} $<TARGET_FILE:${target}>
    DEPENDS ${target}
    VERBATIM)
  add_custom_target(man_${target} ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Documentation)
endfunction()

if(NOT WIN32)
  drivers_man_page(instrument-host "run an instrument driver plug-in from the command line")
  drivers_man_page(tvk-sim "simulated TVK62_124 spectrophotometer on a pseudo-terminal")
  drivers_man_page(halvane-sim "simulated Halvane450 spectrophotometer on a pseudo-terminal")
  drivers_man_page(lumovane-sim "simulated LumoVane3300 spectrophotometer on a pseudo-terminal")
endif()
