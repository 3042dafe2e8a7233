# Cross-compiling for 64-bit Windows with the mingw-w64 compilers of Debian
# (packages g++-mingw-w64-x86-64-posix and binutils-mingw-w64-x86-64).
#
# The "-posix" compilers use the POSIX thread model, which the C++ library's
# threads and std::filesystem need; the programs are linked statically (see
# the top-level CMakeLists.txt), so no DLL of the compiler has to travel with
# them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)

# Headers and libraries come from the mingw sysroot only; programs (such as
# the host's tools) are still looked up on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
