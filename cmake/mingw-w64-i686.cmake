# Cross toolchain: 32-bit Windows (x86), for the applications that are still 32-bit programs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MORVANTIX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
