# `make windows-package`: a zip of the three Windows programs and a per-user
# NSIS installer (Debian's makensis), both in the build folder.
find_program(FENNIX_MAKENSIS makensis)
include(WindowsResources)
get_property(FENNIX_RC_COPYRIGHT GLOBAL PROPERTY FENNIX_RC_COPYRIGHT)

set(FENNIX_PACKAGE_BASE "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
set(FENNIX_ZIP "${PROJECT_BINARY_DIR}/${FENNIX_PACKAGE_BASE}.zip")
set(FENNIX_INSTALLER "${PROJECT_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}-setup.exe")
set(FENNIX_README "${PROJECT_SOURCE_DIR}/README.md")
# The installer's paths are fixed when it is generated; the programs are
# named by their targets' files.
set(FENNIX_EXE "$<TARGET_FILE:fennix>")
set(FENNIX_LIST_EXE "$<TARGET_FILE:fennix-list>")
set(DIRCLIP_EXE "$<TARGET_FILE:dirclip>")
# "Open with Fennix" on .avi files, for the user alone.
set(FENNIX_NSIS_OPEN_WITH [=[
  WriteRegStr HKCU "Software\Classes\SystemFileAssociations\.avi\shell\${NAME}" "" "Open with ${NAME}"
  WriteRegStr HKCU "Software\Classes\SystemFileAssociations\.avi\shell\${NAME}" "Icon" "$INSTDIR\fennix.exe"
  WriteRegStr HKCU "Software\Classes\SystemFileAssociations\.avi\shell\${NAME}\command" "" '"$INSTDIR\fennix.exe" "%1"']=])
configure_file(${PROJECT_SOURCE_DIR}/installer/fennix.nsi.in
               ${PROJECT_BINARY_DIR}/installer/fennix.nsi.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/installer/fennix.nsi
     INPUT ${PROJECT_BINARY_DIR}/installer/fennix.nsi.in)

set(stage "${PROJECT_BINARY_DIR}/installer/${FENNIX_PACKAGE_BASE}")
add_custom_command(OUTPUT ${FENNIX_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:fennix> $<TARGET_FILE:fennix-list>
          $<TARGET_FILE:dirclip> $<TARGET_FILE:fennix-repair> ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${FENNIX_README} ${stage}/README.txt
  COMMAND ${CMAKE_COMMAND} -E rm -f ${FENNIX_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/installer
          ${CMAKE_COMMAND} -E tar cf ${FENNIX_ZIP} --format=zip ${FENNIX_PACKAGE_BASE}
  DEPENDS fennix fennix-list dirclip ${FENNIX_README}
  COMMENT "Zip of the Windows programs"
  VERBATIM)
add_custom_command(OUTPUT ${FENNIX_INSTALLER}
  COMMAND ${FENNIX_MAKENSIS} -V2 -NOCD ${PROJECT_BINARY_DIR}/installer/fennix.nsi
  DEPENDS fennix fennix-list dirclip ${FENNIX_README} ${PROJECT_BINARY_DIR}/installer/fennix.nsi
  COMMENT "NSIS installer of the Windows programs"
  VERBATIM)
# Built with everything when the tests are, since they install it.
if(FENNIX_BUILD_TESTS)
  set(all ALL)
endif()
add_custom_target(windows-package ${all} DEPENDS ${FENNIX_ZIP} ${FENNIX_INSTALLER})
