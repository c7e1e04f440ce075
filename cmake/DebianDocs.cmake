# The documents a Debian package carries beside the programs: the copyright
# file, made from LICENSE in Debian's machine-readable format, the changelog
# and the manual pages, each compressed as Debian wants them (gzip -9n: no
# name or time stamp inside, so that builds repeat byte for byte).

# LICENSE as the copyright file: its "Copyright (c)" line gives the holders,
# the text after the title and that line becomes the licence's body.
function(fennix_write_debian_copyright license_file output)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license_file})
    file(STRINGS ${license_file} lines)
    set(holders "")
    set(body "")
    set(in_body FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^Copyright \\(c\\) (.*)$")
            set(holders "${CMAKE_MATCH_1}")
            set(in_body TRUE)
        elseif(in_body)
            # Each line of a field's body starts with a blank; an empty one is " .".
            if(line STREQUAL "")
                string(APPEND body "\n .")
            else()
                string(APPEND body "\n ${line}")
            endif()
        endif()
    endforeach()
    # The first empty line of the body is the one after the copyright line.
    string(REGEX REPLACE "^\n \\." "" body "${body}")
    if(holders STREQUAL "" OR body STREQUAL "")
        message(FATAL_ERROR "${license_file} has no copyright line or no licence text")
    endif()
    file(WRITE ${output}
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: ${PROJECT_NAME}\n"
        "Upstream-Contact: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}\n"
        "Source: ${PROJECT_HOMEPAGE_URL}\n"
        "\n"
        "Files: *\n"
        "Copyright: ${holders}\n"
        # Debian's name for the licence that SPDX calls MIT.
        "License: Expat${body}\n")
endfunction()

# `input` compressed into `output` at build time, as target `target`.
function(fennix_gzip_file target input output)
    add_custom_command(OUTPUT ${output}
        COMMAND gzip -9nc ${input} > ${output}
        DEPENDS ${input}
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# Manual pages from their scdoc sources in man/, compressed; returns the
# compressed files in `out_var`, or nothing when scdoc is missing.
function(fennix_add_manual_pages out_var)
    find_program(FENNIX_SCDOC scdoc)
    if(NOT FENNIX_SCDOC)
        message(WARNING "scdoc not found: run scripts/install-deps.sh; no manual pages")
        set(${out_var} "" PARENT_SCOPE)
        return()
    endif()
    set(pages "")
    foreach(page IN LISTS ARGN)
        set(source ${PROJECT_SOURCE_DIR}/man/${page}.scd)
        set(roff ${PROJECT_BINARY_DIR}/man/${page})
        add_custom_command(OUTPUT ${roff}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
            COMMAND ${FENNIX_SCDOC} < ${source} > ${roff}
            COMMAND gzip -9nf ${roff}
            DEPENDS ${source}
            VERBATIM)
        list(APPEND pages ${roff}.gz)
    endforeach()
    add_custom_target(manual_pages ALL DEPENDS ${pages})
    set(${out_var} ${pages} PARENT_SCOPE)
endfunction()
