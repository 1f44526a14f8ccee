# Cross-building the Windows programs with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUILBSL_QT=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUIL_MINGW x86_64-w64-mingw32)

# The posix thread model: std::thread and std::mutex as on Linux.
set(CMAKE_C_COMPILER ${QUIL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUIL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUIL_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUIL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe that needs no DLL beside the system's: the C++ and GCC runtimes and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# GCC 12 at -O3 reports overlapping copies inside std::string's own concatenation that cannot
# happen (a known false positive of -Wrestrict); it would stop the -Werror build.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
