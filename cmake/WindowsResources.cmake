# The Windows resource scripts: Fennix's (icon 128, cursor 140, version
# block, manifest), generated from res/fennix.rc.in with the project's name
# and version, and the console tools' (version block, manifest, an icon for
# fennix-list), from res/console_tool.rc.in.
include_guard(GLOBAL)

# Global, since the guard above keeps a second directory from setting it again.
set_property(GLOBAL PROPERTY FENNIX_RC_COPYRIGHT "Copyright (C) 2026 the Fennix authors")
# The one maker every version block, the installer and the Apps list name.
set_property(GLOBAL PROPERTY FENNIX_RC_COMPANY "the Fennix authors")

macro(fennix_windows_resource_values)
    get_property(FENNIX_RC_COPYRIGHT GLOBAL PROPERTY FENNIX_RC_COPYRIGHT)
    get_property(FENNIX_RC_COMPANY GLOBAL PROPERTY FENNIX_RC_COMPANY)
    set(FENNIX_RC_ICON "${PROJECT_SOURCE_DIR}/res/fennix.ico")
    set(FENNIX_RC_CURSOR "${PROJECT_SOURCE_DIR}/res/link_cursor.cur")
    set(FENNIX_RC_VERSION_COMMAS
        "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")
    set(FENNIX_RC_VERSION_TEXT
        "${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, ${PROJECT_VERSION_TWEAK}")
endmacro()

# Writes the resource script into the build tree and sets `out_var` to its path.
function(fennix_configure_windows_resources out_var)
    fennix_windows_resource_values()
    set(FENNIX_RC_MANIFEST "${PROJECT_SOURCE_DIR}/res/fennix.manifest")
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
    fennix_windows_resource_values()
    target_sources(${target} PRIVATE "${rc}")
    # windres names no dependencies: a new icon, cursor or manifest rebuilds it here.
    set_source_files_properties("${rc}" TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_DEFINITIONS "FENNIX_WX_RESOURCES"
        INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR};${wxWidgets_INCLUDE_DIRS}"
        OBJECT_DEPENDS "${FENNIX_RC_ICON};${FENNIX_RC_CURSOR};${PROJECT_SOURCE_DIR}/res/fennix.manifest")
endfunction()

# fennix_add_windows_tool_resources(TARGET DESCRIPTION [ICON]): a console
# tool's version block (its own description, the product's version) and
# manifest, with Fennix's icon when ICON is given; elsewhere does nothing.
function(fennix_add_windows_tool_resources target description)
    if(NOT WIN32)
        return()
    endif()
    fennix_windows_resource_values()
    set(FENNIX_RC_MANIFEST "${PROJECT_SOURCE_DIR}/res/console_tool.manifest")
    get_target_property(FENNIX_TOOL_NAME ${target} OUTPUT_NAME)
    if(NOT FENNIX_TOOL_NAME)
        set(FENNIX_TOOL_NAME ${target})
    endif()
    set(FENNIX_TOOL_DESCRIPTION "${description}")
    set(rc "${PROJECT_BINARY_DIR}/res/${target}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/res/console_tool.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
    set(definitions)
    if("ICON" IN_LIST ARGN)
        set(definitions FENNIX_TOOL_ICON)
    endif()
    set_source_files_properties("${rc}" TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_DEFINITIONS "${definitions}" INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}"
        OBJECT_DEPENDS "${FENNIX_RC_ICON};${FENNIX_RC_MANIFEST}")
endfunction()
