# Interface targets that every target of the project links: warnings and,
# when asked for, the sanitizers. The flags are those of the compiler in use.

add_library(project_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(project_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor
    -Wnull-dereference -Wimplicit-fallthrough
    # Test fixtures name only the fields they set ({.type = ..., .rate = ...});
    # gcc 12 counts every member left out as missing.
    -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # gcc 12 at -O2 and above takes a string built by operator+ for
    # overlapping copies of 2^63 bytes (its bug 105651), in code that only
    # appends a few characters.
    target_compile_options(project_warnings INTERFACE -Wno-restrict)
  endif()
  # Warnings are errors when FENNIX_WERROR=ON is in the environment of the
  # build (CI's, through the Makefile): added by the compiler launcher at
  # build time, so CI and a developer share a build tree's flags and moving
  # between them rebuilds nothing.
  list(PREPEND CMAKE_CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/scripts/werror-launcher)
elseif(MSVC)
  target_compile_options(project_warnings INTERFACE /W4 /permissive-)
endif()

add_library(project_sanitizers INTERFACE)
if(FENNIX_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "FENNIX_SANITIZE needs gcc or clang")
  endif()
  target_compile_options(project_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(project_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

add_library(project_options INTERFACE)
target_link_libraries(project_options INTERFACE fennix::project_warnings fennix::project_sanitizers)
