# The Windows resource script of Fennix (icon 128, cursor 140, version block),
# generated from res/fennix.rc.in with the project's name and version.
include_guard(GLOBAL)

# Global, since the guard above keeps a second directory from setting it again.
set_property(GLOBAL PROPERTY FENNIX_RC_COPYRIGHT "Copyright (C) 2026 the Fennix authors")

# Writes the resource script into the build tree and sets `out_var` to its path.
function(fennix_configure_windows_resources out_var)
    get_property(FENNIX_RC_COPYRIGHT GLOBAL PROPERTY FENNIX_RC_COPYRIGHT)
    set(FENNIX_RC_ICON "${PROJECT_SOURCE_DIR}/res/fennix.ico")
    set(FENNIX_RC_CURSOR "${PROJECT_SOURCE_DIR}/res/link_cursor.cur")
    set(FENNIX_RC_VERSION_COMMAS
        "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")
    set(FENNIX_RC_VERSION_TEXT
        "${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, ${PROJECT_VERSION_TWEAK}")
    set(rc "${PROJECT_BINARY_DIR}/res/fennix.rc")
    configure_file("${PROJECT_SOURCE_DIR}/res/fennix.rc.in" "${rc}" @ONLY)
    set(${out_var} "${rc}" PARENT_SCOPE)
endfunction()

# Compiles the resource script into `target` on Windows; elsewhere does nothing.
function(fennix_add_windows_resources target)
    if(NOT WIN32)
        return()
    endif()
    fennix_configure_windows_resources(rc)
    target_sources(${target} PRIVATE "${rc}")
    set_source_files_properties("${rc}" TARGET_DIRECTORY ${target} PROPERTIES
        # wx.rc then adds the manifest: common controls 6, per-monitor DPI awareness.
        COMPILE_DEFINITIONS "FENNIX_WX_RESOURCES;wxUSE_RC_MANIFEST=1;wxUSE_DPI_AWARE_MANIFEST=2"
        INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR};${wxWidgets_INCLUDE_DIRS}")
endfunction()
