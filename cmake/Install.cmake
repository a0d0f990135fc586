# Installing Zindle like a desktop program: the programs in bin/, the built data and the shipped
# settings in share/zindle/ (found by the program relative to its own folder), the menu entry and
# the icon where the desktop looks for them, and a Debian package of all of it.
#
#   cmake --install build --prefix ~/.local
#   cpack --config build/CPackConfig.cmake -G DEB
include(GNUInstallDirs)

set(ZINDLE_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/data/desktop)

install(TARGETS zindle zindle-replay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# The built data (sheets, fonts, strings, levels, music); the program looks in ../share/zindle.
install(DIRECTORY ${ZINDLE_BUILT_DATA_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zindle COMPONENT runtime
        PATTERN ".*" EXCLUDE)
# The service settings of the package. It names no key: the development certificates and the CDN
# signing key stay in the source tree, and a machine's own settings go in ~/.config/zindle/config.json.
install(FILES ${CMAKE_SOURCE_DIR}/data/config/zindle.json DESTINATION ${CMAKE_INSTALL_DATADIR}/zindle/config
        COMPONENT runtime)

install(FILES ${ZINDLE_DESKTOP_DIR}/zindle.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT runtime)
install(FILES ${ZINDLE_DESKTOP_DIR}/zindle.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT runtime)
# Menus that want a bitmap get one drawn from the same picture.
find_program(ZINDLE_ICON_RSVG rsvg-convert)
if(ZINDLE_ICON_RSVG)
  set(icon_png ${CMAKE_BINARY_DIR}/desktop/zindle.png)
  add_custom_command(OUTPUT ${icon_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/desktop
    COMMAND ${ZINDLE_ICON_RSVG} -w 256 -h 256 -o ${icon_png} ${ZINDLE_DESKTOP_DIR}/zindle.svg
    DEPENDS ${ZINDLE_DESKTOP_DIR}/zindle.svg VERBATIM)
  add_custom_target(zindle_icon ALL DEPENDS ${icon_png})
  install(FILES ${icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT runtime)
endif()

# The Debian package: its dependencies are the shared libraries the programs load, as
# dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zindle)
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_CONTACT "Zindle for Linux <zindle@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Biofeedback relaxation game for the Kiv sensor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL runtime)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
