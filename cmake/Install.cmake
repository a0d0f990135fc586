# Installing Zindle like a desktop program: the programs in bin/ (the game, the player's own cloud
# it starts, the replay tool), the built data, the CDN's packs and the shipped settings in
# share/zindle/ (found by the program relative to its own folder), the menu entry, the AppStream
# description and the icons where the desktop looks for them, and a Debian package of all of it.
#
#   cmake --install build --prefix ~/.local
#   cpack --config build/CPackConfig.cmake -G DEB
include(GNUInstallDirs)

set(ZINDLE_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/data/desktop)

install(TARGETS zindle zindle-cloud zindle-replay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# The built data (sheets, fonts, strings, levels, music); the program looks in ../share/zindle.
install(DIRECTORY ${ZINDLE_BUILT_DATA_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zindle COMPONENT runtime
        PATTERN ".*" EXCLUDE)
# The catalogue, thumbnails and packs the player's own cloud serves as its CDN.
install(DIRECTORY ${CMAKE_BINARY_DIR}/data-cdn/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zindle/cdn COMPONENT runtime
        PATTERN ".*" EXCLUDE)
# The service settings of the package: the player's own cloud. It names no key: each player's
# certificate authority and CDN keys are made on the first start, and a machine's own settings go
# in ~/.config/zindle/config.json.
install(FILES ${CMAKE_SOURCE_DIR}/data/config/zindle.json DESTINATION ${CMAKE_INSTALL_DATADIR}/zindle/config
        COMPONENT runtime)

install(FILES ${ZINDLE_DESKTOP_DIR}/com.corvane.Zindle.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT runtime)
install(FILES ${ZINDLE_DESKTOP_DIR}/com.corvane.Zindle.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT runtime)
install(FILES ${ZINDLE_DESKTOP_DIR}/zindle.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT runtime)
# Menus and docks that want a bitmap get one at each of hicolor's usual sizes, drawn from the same picture.
set(ZINDLE_ICON_SIZES 16 24 32 48 64 128 256 512)
find_program(ZINDLE_ICON_RSVG rsvg-convert)
if(ZINDLE_ICON_RSVG)
  set(icon_pngs)
  foreach(size ${ZINDLE_ICON_SIZES})
    set(icon_png ${CMAKE_BINARY_DIR}/desktop/${size}x${size}/zindle.png)
    add_custom_command(OUTPUT ${icon_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/desktop/${size}x${size}
      COMMAND ${ZINDLE_ICON_RSVG} -w ${size} -h ${size} -o ${icon_png} ${ZINDLE_DESKTOP_DIR}/zindle.svg
      DEPENDS ${ZINDLE_DESKTOP_DIR}/zindle.svg VERBATIM)
    list(APPEND icon_pngs ${icon_png})
    install(FILES ${icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT runtime)
  endforeach()
  add_custom_target(zindle_icon ALL DEPENDS ${icon_pngs})
endif()

# The Debian package: its dependencies are the shared libraries the programs load, as
# dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zindle)
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_CONTACT "Zindle for Linux <zindle@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Biofeedback relaxation game for the Kiv sensor")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Biofeedback relaxation game for the Kiv sensor
 Hold the Kiv, relax, and watch the landscape change season while the music
 follows you. Sessions are scored, kept in an encrypted database and synced to
 the player's own cloud, which the game starts on this machine.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.corvane.com/zindle")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL runtime)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
