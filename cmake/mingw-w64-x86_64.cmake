# Cross-compiling the program for 64-bit Windows with Debian's mingw-w64
# (package g++-mingw-w64-x86-64-posix). The POSIX-threads flavour is the one
# whose C++ library has std::thread and std::mutex, which GoogleTest uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VYM_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VYM_MINGW_PREFIX}-gcc-posix ${VYM_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VYM_MINGW_PREFIX}-g++-posix ${VYM_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VYM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VYM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests built here run under Wine.
find_program(VYM_WINE NAMES wine)
if(VYM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VYM_WINE})
endif()
