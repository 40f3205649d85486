# Cross-build for 64-bit Windows with Debian's mingw-w64 (x86-64). The product uses the win32
# thread model's runtime; a tree that builds the GoogleTest programs sets GLIMVAR_MINGW_THREADS=posix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GLIMVAR_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-compilers.cmake)
