# Cross-build for 32-bit Windows (x86) with Debian's mingw-w64. Its tests run
# under Wine where this machine can run 32-bit Windows programs, and are
# reported skipped elsewhere (scripts/wine32.sh).
set(DRIVERS_MINGW_TARGET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
