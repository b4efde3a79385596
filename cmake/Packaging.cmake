# Install rules for the three programs and their desktop files, and the Debian packages
# (scripts/package): `velmora` (the application) and `velmora-cli` (the CLI and the simulator,
# no Qt). Included from the top-level CMakeLists.txt after every target exists.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(VELMORA_APP_ID org.velmora.Velmora)
set(VELMORA_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package-files)

install(TARGETS velmora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
if(TARGET velmora-sim)
  install(TARGETS velmora-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
endif()
install(FILES ${VELMORA_CLI_COMPLETION}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME velmora-cli COMPONENT cli)

if(TARGET velmora)
  install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${VELMORA_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${VELMORA_APP_ID}.metainfo.xml.in
    ${VELMORA_PACKAGE_DIR}/${VELMORA_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${VELMORA_PACKAGE_DIR}/${VELMORA_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)

  # The icon in the hicolor sizes, drawn by the same art tool as the one the window shows.
  set(VELMORA_ICON_SIZES 16 22 24 32 48 64 128 256)
  set(icons "")
  foreach(size ${VELMORA_ICON_SIZES})
    list(APPEND icons ${VELMORA_PACKAGE_DIR}/art/icon-${size}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${icons}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:velmora_art>
            ${VELMORA_PACKAGE_DIR}/art
    DEPENDS velmora_art
    COMMENT "Drawing the desktop icons"
    VERBATIM)
  add_custom_target(velmora_icons ALL DEPENDS ${icons})
  foreach(size ${VELMORA_ICON_SIZES})
    install(FILES ${VELMORA_PACKAGE_DIR}/art/icon-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME velmora.png COMPONENT app)
  endforeach()
endif()

# Man pages from each program's --help and --version. Off in ordinary builds: it runs the
# programs, which a sanitizer build would judge at exit.
option(VELMORA_MAN_PAGES "Make man pages of the programs with help2man" OFF)
if(VELMORA_MAN_PAGES)
  find_program(HELP2MAN help2man REQUIRED)
  find_program(GZIP gzip REQUIRED)
  set(pages "")
  macro(velmora_man_page target component summary)
    if(TARGET ${target})
      set(page ${VELMORA_PACKAGE_DIR}/man/${target}.1)
      add_custom_command(
        OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_PACKAGE_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                ${HELP2MAN} --no-info --name=${summary} --output=${page} $<TARGET_FILE:${target}>
        COMMAND ${GZIP} -9nf ${page}
        DEPENDS ${target}
        COMMENT "Making the man page of ${target}"
        VERBATIM)
      list(APPEND pages ${page}.gz)
      install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    endif()
  endmacro()
  velmora_man_page(velmora-cli cli "scripting tool for a bus of closed-loop stepper drives")
  velmora_man_page(velmora-sim cli "simulated link device and stepper drives on a pseudo-terminal")
  velmora_man_page(velmora app "service tool for a bus of closed-loop stepper drives")
  add_custom_target(velmora_man_pages ALL DEPENDS ${pages})
endif()

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <velmora@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# Debian: every package gets the copyright file, a Debian changelog and README.Debian in its
# doc folder; other installs get the licence and the changelog of the sources.
option(VELMORA_DEB "Install the Debian package's doc files instead of the plain ones" OFF)
if(VELMORA_DEB)
  execute_process(COMMAND date -u -R -d "${VELMORA_RELEASE_DATE} 12:00:00"
    OUTPUT_VARIABLE VELMORA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${VELMORA_PACKAGE_DIR}/changelog @ONLY)
  find_program(GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT ${VELMORA_PACKAGE_DIR}/changelog.gz
    COMMAND ${GZIP} -9nc ${VELMORA_PACKAGE_DIR}/changelog > ${VELMORA_PACKAGE_DIR}/changelog.gz
    DEPENDS ${VELMORA_PACKAGE_DIR}/changelog)
  add_custom_target(velmora_deb_changelog ALL DEPENDS ${VELMORA_PACKAGE_DIR}/changelog.gz)
  foreach(package velmora velmora-cli)
    if(package STREQUAL velmora)
      set(component app)
    else()
      set(component cli)
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/packaging/README.Debian
      ${VELMORA_PACKAGE_DIR}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT cli)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET velmora)
  list(APPEND CPACK_COMPONENTS_ALL app)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE velmora)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The descriptions below: the first line is the synopsis; CPack indents the others.

set(CPACK_DEBIAN_CLI_PACKAGE_NAME velmora-cli)
set(CPACK_COMPONENT_CLI_DESCRIPTION "scripting tool and simulator for closed-loop stepper drives
velmora-cli talks to a bus of closed-loop stepper drives behind one serial
link device (a serial port, or a network port served raw or over RFC 2217):
bus scan, parameters, I/O assignment, motion, the motion table, firmware
download, backup, restore and diff of whole fleets, and raw frames. Every
command checks its arguments first and ends with an exit code for scripts.
.
velmora-sim is a link device with simulated drives on a pseudo-terminal, with
faults to inject, for trying scripts and training without hardware.")

set(CPACK_DEBIAN_APP_PACKAGE_NAME velmora)
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n, velmora-cli")
set(CPACK_COMPONENT_APP_DESCRIPTION "service tool for closed-loop stepper drives on a serial bus
Velmora is the desktop application for a bus of closed-loop stepper drives
behind one serial link device: bus scan and drive list, the drive and motor
parameters, the I/O assignment, the moving test with the status lamps, a live
plot, teaching and the pattern table, firmware download, and backup and
restore of many drives. Its texts are Korean.
.
velmora --demo runs a simulated bus inside the application, so that every
window can be tried without hardware.")

include(CPack)
