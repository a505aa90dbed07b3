# GoogleTest: Debian's package natively, built from Debian's sources for the cross build.
if(CMAKE_CROSSCOMPILING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Newer GoogleTest sources define these aliases themselves.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
else()
  find_package(GTest REQUIRED)
endif()

# driver_test(<name> SOURCES ... LIBS ...): one test program, one CTest entry.
# Under the cross build CTest runs it through Wine (the toolchain's emulator).
function(driver_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # 77: a 32-bit Windows program on a machine whose Wine cannot run it (scripts/wine-run.sh).
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}" SKIP_RETURN_CODE 77)
endfunction()

# drivers_needs_display(<test>...): the tests show windows on an X display
# (tests/win32ui/run_with_xvfb.sh) with a Wine prefix bound to it. They hold
# the resource lock "display", so `ctest -j` runs them one at a time: two
# virtual displays and Wine servers side by side on two cores starve each
# other's windows past their time-outs.
function(drivers_needs_display)
  set_property(TEST ${ARGN} APPEND PROPERTY RESOURCE_LOCK display)
endfunction()
