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
    # Version resource: file and product version, description, original name.
    set(DRIVER_NAME ${name})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc @ONLY)
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
    # The plain names of exports.def must be the functions themselves: on
    # 32-bit Windows a __stdcall function (_name@N) no longer stands in for
    # them silently, so a convention other than the header's fails the link.
    target_link_options(${name} PRIVATE -Wl,--disable-stdcall-fixup)
  else()
    # The plug-in's name and version, readable with readelf -n.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/core/package_note.cpp)
    target_compile_definitions(${name} PRIVATE DRIVER_NOTE_NAME=${name})
    set(_vs ${PROJECT_SOURCE_DIR}/src/core/exports.map)
    target_link_options(${name} PRIVATE -Wl,--version-script=${_vs} -Wl,--no-undefined)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${_vs})
  endif()
  if(NOT D_NO_INSTALL)
    install(TARGETS ${name}
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/instrument-drivers
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set_property(GLOBAL APPEND PROPERTY DELIVERABLE_TARGETS ${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY DRIVER_TARGETS ${name})
endfunction()

# The shipped files of a Windows build (every installed plug-in and
# instrument-host.exe) copied side by side into DRIVERS_DIST_DIR with every
# build, under the same names for each bitness (scripts/build.sh picks
# dist/windows-x64 or dist/windows-x86).
set(DRIVERS_DIST_DIR "" CACHE PATH "Folder that collects the deliverables of a Windows build")
function(drivers_collect_dist)
  if(NOT DRIVERS_DIST_DIR)
    return()
  endif()
  get_property(deliverables GLOBAL PROPERTY DELIVERABLE_TARGETS)
  list(APPEND deliverables instrument-host)
  set(files "")
  foreach(target IN LISTS deliverables)
    list(APPEND files $<TARGET_FILE:${target}>)
  endforeach()
  add_custom_target(dist ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DRIVERS_DIST_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} ${DRIVERS_DIST_DIR}
    COMMENT "Deliverables in ${DRIVERS_DIST_DIR}"
    VERBATIM)
  add_dependencies(dist ${deliverables})

  # The zip a host vendor downloads: instrument-drivers-<version>-windows-<arch>.zip
  # beside the dist folder.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(arch x64)
  else()
    set(arch x86)
  endif()
  set(name instrument-drivers-${PROJECT_VERSION}-windows-${arch})
  get_filename_component(dist_parent ${DRIVERS_DIST_DIR} DIRECTORY)
  set(zip ${dist_parent}/${name}.zip)
  list(APPEND files ${PROJECT_SOURCE_DIR}/include/instrument_driver.h
                    ${PROJECT_SOURCE_DIR}/data/IlluminantObserver.dat
                    ${PROJECT_SOURCE_DIR}/packaging/README-host-vendors.txt)
  # '|' between the files: a ';' would split the command's argument.
  string(REPLACE ";" "|" files_arg "${files}")
  add_custom_target(bundle ALL
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DSTAGE=${PROJECT_BINARY_DIR}/bundle -DZIP=${zip}
            -DFILES=${files_arg} -DSTRIP=${CMAKE_STRIP} -P ${PROJECT_SOURCE_DIR}/cmake/MakeBundle.cmake
    COMMENT "Windows bundle ${zip}"
    VERBATIM)
  add_dependencies(bundle dist)
  set_property(GLOBAL PROPERTY DRIVERS_BUNDLE_ZIP ${zip})
endfunction()
