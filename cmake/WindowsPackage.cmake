# `make windows-package`: a zip of the three Windows programs and a per-user
# NSIS installer (Debian's makensis), both in the build folder. Both carry
# the programs stripped (their debug information stays in the build tree, in
# debug/, linked from each program), the licence and a README for Windows.
find_program(FENNIX_MAKENSIS makensis)
include(WindowsResources)
get_property(FENNIX_RC_COPYRIGHT GLOBAL PROPERTY FENNIX_RC_COPYRIGHT)

set(FENNIX_PACKAGE_BASE "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
set(FENNIX_ZIP "${PROJECT_BINARY_DIR}/${FENNIX_PACKAGE_BASE}.zip")
set(FENNIX_INSTALLER "${PROJECT_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}-setup.exe")
get_property(FENNIX_PUBLISHER GLOBAL PROPERTY FENNIX_RC_COMPANY)
set(FENNIX_ICON "${PROJECT_SOURCE_DIR}/res/fennix.ico")
# 164 x 314, made from the icon's 32-pixel art tripled on a blue gradient.
set(FENNIX_WELCOME_BITMAP "${PROJECT_SOURCE_DIR}/res/installer-welcome.bmp")

# Text files as Windows editors expect them: CRLF line ends, .txt names.
set(FENNIX_README "${PROJECT_BINARY_DIR}/installer/README.txt")
set(FENNIX_LICENSE "${PROJECT_BINARY_DIR}/installer/LICENSE.txt")
configure_file(${PROJECT_SOURCE_DIR}/installer/README.txt ${FENNIX_README} @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${FENNIX_LICENSE} @ONLY NEWLINE_STYLE CRLF)

# Signed with osslsigncode when `make windows-package SIGN_CERT=... SIGN_KEY=...`
# gives a certificate and its key (PEM); unsigned otherwise.
set(FENNIX_SIGN_CERT "" CACHE FILEPATH "Authenticode certificate (PEM) the Windows programs are signed with")
set(FENNIX_SIGN_KEY "" CACHE FILEPATH "the certificate's private key (PEM)")
set(FENNIX_SIGN_SCRIPT "${PROJECT_SOURCE_DIR}/cmake/WindowsSign.cmake")
find_program(FENNIX_OSSLSIGNCODE osslsigncode)
set(FENNIX_SIGN_COMMAND ${CMAKE_COMMAND} -DCERT=${FENNIX_SIGN_CERT} -DKEY=${FENNIX_SIGN_KEY}
    -DDESCRIPTION=${PROJECT_NAME} -DURL=${PROJECT_HOMEPAGE_URL}
    -DOSSLSIGNCODE=${FENNIX_OSSLSIGNCODE})
# The uninstaller is written by makensis too, and signed as it is made.
set(FENNIX_NSIS_SIGN_UNINSTALLER "")
if(FENNIX_SIGN_CERT OR FENNIX_SIGN_KEY)
  list(JOIN FENNIX_SIGN_COMMAND "\" \"" sign_line)
  set(FENNIX_NSIS_SIGN_UNINSTALLER
      "!uninstfinalize '\"${sign_line}\" \"-DFILE=%1\" -P \"${FENNIX_SIGN_SCRIPT}\"'")
endif()

# Each program stripped into installer/programs/, its debug information in
# debug/NAME.exe.debug, which a debugger finds through the link in the program.
set(programs_dir "${PROJECT_BINARY_DIR}/installer/programs")
set(debug_dir "${PROJECT_BINARY_DIR}/debug")
set(stripped)
foreach(program fennix fennix-list dirclip fennix-repair)
  set(out "${programs_dir}/${program}.exe")
  set(debug "${debug_dir}/${program}.exe.debug")
  add_custom_command(OUTPUT ${out} ${debug}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${programs_dir} ${debug_dir}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${program}> ${debug}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --strip-unneeded --add-gnu-debuglink=${debug}
            $<TARGET_FILE:${program}> ${out}
    COMMAND ${FENNIX_SIGN_COMMAND} -DFILE=${out} -P ${FENNIX_SIGN_SCRIPT}
    DEPENDS ${program} ${FENNIX_SIGN_SCRIPT}
    COMMENT "Stripping ${program}.exe"
    VERBATIM)
  list(APPEND stripped ${out})
endforeach()

# The installer's paths are fixed when it is generated.
set(FENNIX_EXE "${programs_dir}/fennix.exe")
set(FENNIX_LIST_EXE "${programs_dir}/fennix-list.exe")
set(DIRCLIP_EXE "${programs_dir}/dirclip.exe")
set(FENNIX_REPAIR_EXE "${programs_dir}/fennix-repair.exe")
# The video types Fennix opens: "Open with Fennix" on each, and the list
# of "Open with > Choose another app".
set(FENNIX_VIDEO_TYPES .avi .mp4 .m4v .m4a .mov .3gp .mkv .webm
  .ts .m2ts .mts .vob .mpg .mpeg .wmv .wma .asf .flv .ogg .ogv .oga .opus .spx)
set(FENNIX_NSIS_TYPES "")
set(FENNIX_NSIS_UNTYPES "")
foreach(type ${FENNIX_VIDEO_TYPES})
  string(APPEND FENNIX_NSIS_TYPES "  !insertmacro OpenWith \"${type}\"\n")
  string(APPEND FENNIX_NSIS_UNTYPES "  !insertmacro RemoveOpenWith \"${type}\"\n")
endforeach()
# The catalogs go to locale\LANG\LC_MESSAGES beside the programs, where they
# look for them; the uninstaller removes them and their folders once empty.
get_property(FENNIX_LANGUAGES GLOBAL PROPERTY FENNIX_LANGUAGES)
set(catalogs)
set(stage_catalogs)
set(FENNIX_NSIS_CATALOGS "")
set(FENNIX_NSIS_UNCATALOGS "")
foreach(language ${FENNIX_LANGUAGES})
  set(mo "${PROJECT_BINARY_DIR}/locale/${language}/LC_MESSAGES/fennix.mo")
  list(APPEND catalogs ${mo})
  list(APPEND stage_catalogs
    COMMAND ${CMAKE_COMMAND} -E make_directory "STAGE/locale/${language}/LC_MESSAGES"
    COMMAND ${CMAKE_COMMAND} -E copy ${mo} "STAGE/locale/${language}/LC_MESSAGES")
  string(APPEND FENNIX_NSIS_CATALOGS
    "  SetOutPath \"$INSTDIR\\locale\\${language}\\LC_MESSAGES\"\n  File \"${mo}\"\n")
  string(APPEND FENNIX_NSIS_UNCATALOGS
    "  Delete \"$INSTDIR\\locale\\${language}\\LC_MESSAGES\\fennix.mo\"\n"
    "  RMDir \"$INSTDIR\\locale\\${language}\\LC_MESSAGES\"\n"
    "  RMDir \"$INSTDIR\\locale\\${language}\"\n")
endforeach()
string(APPEND FENNIX_NSIS_UNCATALOGS "  RMDir \"$INSTDIR\\locale\"")
configure_file(${PROJECT_SOURCE_DIR}/installer/fennix.nsi.in
               ${PROJECT_BINARY_DIR}/installer/fennix.nsi @ONLY)

set(stage "${PROJECT_BINARY_DIR}/installer/${FENNIX_PACKAGE_BASE}")
list(TRANSFORM stage_catalogs REPLACE "^STAGE" "${stage}")
add_custom_command(OUTPUT ${FENNIX_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${stripped} ${FENNIX_README} ${FENNIX_LICENSE} ${stage}
  ${stage_catalogs}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${FENNIX_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/installer
          ${CMAKE_COMMAND} -E tar cf ${FENNIX_ZIP} --format=zip ${FENNIX_PACKAGE_BASE}
  DEPENDS ${stripped} ${FENNIX_README} ${FENNIX_LICENSE} ${catalogs}
  COMMENT "Zip of the Windows programs"
  VERBATIM)
add_custom_command(OUTPUT ${FENNIX_INSTALLER}
  COMMAND ${FENNIX_MAKENSIS} -V2 -NOCD ${PROJECT_BINARY_DIR}/installer/fennix.nsi
  COMMAND ${FENNIX_SIGN_COMMAND} -DFILE=${FENNIX_INSTALLER} -P ${FENNIX_SIGN_SCRIPT}
  DEPENDS ${stripped} ${FENNIX_README} ${FENNIX_LICENSE} ${FENNIX_ICON} ${FENNIX_WELCOME_BITMAP}
          ${catalogs}
          ${PROJECT_BINARY_DIR}/installer/fennix.nsi
  COMMENT "NSIS installer of the Windows programs"
  VERBATIM)
# Built with everything when the tests are, since they install it.
if(FENNIX_BUILD_TESTS)
  set(all ALL)
endif()
add_custom_target(windows-package ${all} DEPENDS ${FENNIX_ZIP} ${FENNIX_INSTALLER})
add_dependencies(windows-package fennix_catalogs)
