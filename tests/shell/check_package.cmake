# Installs the development files into a scratch prefix and builds a host
# project against them with find_package.
#   -DBUILD_DIR -DSOURCE_DIR -DWORKDIR -DGENERATOR
file(REMOVE_RECURSE ${WORKDIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORKDIR}/prefix
                        --component Development
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
include(GNUInstallDirs)
foreach(file ${CMAKE_INSTALL_INCLUDEDIR}/instrument_driver.h
             ${CMAKE_INSTALL_LIBDIR}/cmake/InstrumentDrivers/InstrumentDriversConfig.cmake
             ${CMAKE_INSTALL_LIBDIR}/cmake/InstrumentDrivers/InstrumentDriversConfigVersion.cmake)
  if(NOT EXISTS ${WORKDIR}/prefix/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORKDIR}/consumer -G ${GENERATOR}
                        -DCMAKE_PREFIX_PATH=${WORKDIR}/prefix
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the consumer project did not configure")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORKDIR}/consumer RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the consumer project did not build")
endif()
file(READ ${WORKDIR}/consumer/plugin_dir.txt plugins)
if(NOT plugins STREQUAL "${WORKDIR}/prefix/${CMAKE_INSTALL_LIBDIR}/instrument-drivers")
  message(FATAL_ERROR "plug-in directory: ${plugins}")
endif()
