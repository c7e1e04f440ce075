# Cross-compiling for Windows with Debian's mingw-w64 posix-thread compilers:
# 64-bit by default, 32-bit with -DFENNIX_WINDOWS_ARCH=i686.
set(FENNIX_WINDOWS_ARCH x86_64 CACHE STRING "Windows target: x86_64 or i686")
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${FENNIX_WINDOWS_ARCH})
set(_mingw ${FENNIX_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
# wxMSW lives in a prefix of its own (scripts/build-wxmsw).
if(wxWidgets_CONFIG_EXECUTABLE)
  get_filename_component(_wx_prefix "${wxWidgets_CONFIG_EXECUTABLE}/../.." ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH ${_wx_prefix})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The programs run without the toolchain's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
