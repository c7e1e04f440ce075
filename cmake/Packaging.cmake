# Install rules for the programs, Fennix's desktop files, the manual pages and
# the package's documents, and the Debian package that CPack builds from them
# (`make package`).
include(GNUInstallDirs)

# The desktop's name for Fennix: reverse domain of the project's home page.
set(FENNIX_APP_ID "invalid.example.fennix")

configure_file(${PROJECT_SOURCE_DIR}/res/fennix.desktop.in
               ${PROJECT_BINARY_DIR}/res/${FENNIX_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/res/fennix.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/res/${FENNIX_APP_ID}.metainfo.xml @ONLY)

# The programs' targets come from their own folders; either may be switched off.
if(TARGET fennix)
    install(TARGETS fennix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET fennix AND UNIX AND NOT APPLE)
    install(FILES ${PROJECT_BINARY_DIR}/res/${FENNIX_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_BINARY_DIR}/res/${FENNIX_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES ${PROJECT_SOURCE_DIR}/res/fennix-16.png
            DESTINATION ${icons}/16x16/apps RENAME fennix.png)
    install(FILES ${PROJECT_SOURCE_DIR}/res/fennix-32.png
            DESTINATION ${icons}/32x32/apps RENAME fennix.png)
    install(FILES ${PROJECT_SOURCE_DIR}/res/fennix.svg DESTINATION ${icons}/scalable/apps)
endif()
if(TARGET dirclip)
    install(TARGETS dirclip RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET fennix-list)
    install(TARGETS fennix-list RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET fennix-repair)
    install(TARGETS fennix-repair RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Fennix authors <fennix@example.invalid>")
if(UNIX AND NOT APPLE)
    include(DebianDocs)
    set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/fennix)
    fennix_write_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE
                                  ${PROJECT_BINARY_DIR}/packaging/copyright)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${doc})
    # A native package: its one changelog is the upstream one.
    fennix_gzip_file(debian_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog
                     ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${doc})
    set(pages "")
    foreach(program fennix fennix-list dirclip fennix-repair)
        if(TARGET ${program})
            list(APPEND pages ${program}.1)
        endif()
    endforeach()
    fennix_add_manual_pages(manual_pages ${pages})
    install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB)
endif()
set(CPACK_PACKAGE_NAME fennix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Fennix authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Fennix lists the streams of an AVI file with their type and codec codes,\n"
    "rate, scale and length, and links to four-character-code reference pages.\n"
    "Dirclip, a console tool, rewrites a file in place, keeping only the file\n"
    "names of the quoted UTF-16LE absolute paths in it.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# The libraries come from dpkg-shlibdeps; the web links are opened with xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
# Decoders for the common formats, so that the codec names come with a way to play them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, gstreamer1.0-libav")
include(CPack)
