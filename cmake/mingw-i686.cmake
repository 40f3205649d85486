# Cross-build for 32-bit Windows with Debian's mingw-w64 (i686). The product uses the win32 thread
# model's runtime; a tree that builds the GoogleTest programs sets GLIMVAR_MINGW_THREADS=posix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(GLIMVAR_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-compilers.cmake)
