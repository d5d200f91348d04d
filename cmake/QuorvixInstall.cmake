# Installation in the folder form and the Debian package.
#
# Under the prefix:
#   lib/quorvix/                 the program folder: Quorvix, the folder marker
#                                and res/ (icons, guides, the unconfigured Tessaro)
#   bin/quorvix                  link to lib/quorvix/Quorvix
#   share/applications/          desktop entry
#   share/icons/hicolor/64x64/apps/quorvix.png   the logo
#   lib/udev/rules.d/            hidraw access for the user at the seat
#
# The package installs under /usr, where udev reads the rule. A plain
# `cmake --install` to another prefix puts the rule under that prefix; set
# QV_UDEV_RULES_DIR to an absolute folder (/etc/udev/rules.d) to install it
# where udev reads it.
include(GNUInstallDirs)
set(QV_PROGRAM_DIR "lib/quorvix" CACHE STRING "Program folder under the install prefix")
set(QV_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "Folder of the udev rule (relative: under the prefix)")

if(TARGET quorvix)
  install(TARGETS quorvix RUNTIME DESTINATION ${QV_PROGRAM_DIR})
  # The marker tells the program that it runs from an unpacked program folder.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/quorvix.folder "")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quorvix.folder DESTINATION ${QV_PROGRAM_DIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/image/ DESTINATION ${QV_PROGRAM_DIR}/res/image
          PATTERN src EXCLUDE)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/file/ DESTINATION ${QV_PROGRAM_DIR}/res/file)
  install(CODE "
    set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${_bin}\")
    file(CREATE_LINK ../${QV_PROGRAM_DIR}/Quorvix \"\${_bin}/quorvix\" SYMBOLIC)
    message(STATUS \"Installing: \${_bin}/quorvix\")")
  install(FILES ${PROJECT_SOURCE_DIR}/dist/quorvix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/res/image/korvane.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME quorvix.png)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/70-korvane-hid.rules DESTINATION ${QV_UDEV_RULES_DIR})
endif()
if(TARGET tessaro)
  # The unconfigured test tool that Quorvix's export copies.
  install(TARGETS tessaro RUNTIME DESTINATION ${QV_PROGRAM_DIR}/res/file)
endif()

set(CPACK_PACKAGE_NAME quorvix)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_CONTACT "Quorvix developers <quorvix@korvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configure and test USB HID devices with Korvane chips")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvix is a raw HID console and a device-set tool for mice, keyboards and 2.4 GHz dongles \
with Korvane chips; it exports Tessaro, a one-button test tool for production lines.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt5core5a (>= 5.15), libqt5gui5 (>= 5.15), libqt5widgets5 (>= 5.15), libqt5dbus5 (>= 5.15), \
libhidapi-hidraw0, libcurl4, libzip4, libssl3, libc6, libstdc++6, libgcc-s1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
