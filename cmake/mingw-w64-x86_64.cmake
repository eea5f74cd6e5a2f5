# Cross build for 64-bit Windows with Debian's MinGW-w64 GCC (posix threads,
# package g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KVTOCVL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KVTOCVL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVTOCVL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KVTOCVL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KVTOCVL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs carry the compiler's runtime, so that they run from any folder
# (and under wine) without the MinGW DLLs next to them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
