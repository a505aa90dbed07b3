# add_driver(<name> <family-target> <export-source> [NO_INSTALL]): one plug-in
# library that exports exactly the thirteen Instrument_ functions and nothing
# else. NO_INSTALL: a test plug-in, built but not installed.
function(add_driver name family_target export_source)
  cmake_parse_arguments(D "NO_INSTALL" "" "" ${ARGN})
  add_library(${name} MODULE ${export_source})
  target_link_libraries(${name} PRIVATE ${family_target} instrument_driver_header)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_compile_definitions(${name} PRIVATE DRIVER_BUILDING_EXPORTS)
  if(WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/core/exports.def)
  else()
    set(_vs ${PROJECT_SOURCE_DIR}/src/core/exports.map)
    target_link_options(${name} PRIVATE -Wl,--version-script=${_vs} -Wl,--no-undefined)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${_vs})
  endif()
  if(NOT D_NO_INSTALL)
    install(TARGETS ${name}
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/instrument-drivers
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  set_property(GLOBAL APPEND PROPERTY DRIVER_TARGETS ${name})
endfunction()
