# The folders' graph, enforced by the build. Every include is written from
# the project's folder ("streams/media_file.h"), and a target reaches a folder's
# headers only through a library of that folder that it links: each target's
# include root is a folder of the build tree holding one link, to its own
# source folder. An include the links do not allow fails to build.
#
# Every library also gets the name fennix::<name> ("fennix_" dropped), and the
# link lines use those names, so a misspelt one fails at configure time
# instead of passing for a system library.

function(_fennix_include_own_folder target folder)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "UTILITY")
    return()
  endif()
  set(root ${PROJECT_BINARY_DIR}/include-roots/${folder})
  if(NOT IS_SYMLINK ${root}/${folder})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  if(type STREQUAL "EXECUTABLE" OR type STREQUAL "MODULE_LIBRARY")
    target_include_directories(${target} PRIVATE ${root})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

function(_fennix_graph_of_directory dir)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
  if(folder MATCHES "^\\.\\.")
    return()  # a dependency built beside ours (GoogleTest for Windows)
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|INTERFACE|OBJECT)_LIBRARY$")
      string(REGEX REPLACE "^fennix_" "" short ${target})
      add_library(fennix::${short} ALIAS ${target})
    endif()
    if(NOT folder STREQUAL "")
      _fennix_include_own_folder(${target} ${folder})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirectories)
    _fennix_graph_of_directory(${sub})
  endforeach()
endfunction()

# Called once, after every folder's targets are defined.
function(fennix_enforce_target_graph)
  _fennix_graph_of_directory(${PROJECT_SOURCE_DIR})
endfunction()
