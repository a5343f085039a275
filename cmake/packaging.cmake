# SPDX-License-Identifier: MIT
# The Debian package (scripts/package runs cpack on a build configured with
# KESTROVA_PACKAGE_UPDATES=ON). The QML module is compiled into the program,
# so the package carries the one binary plus what the desktop reads.

option(KESTROVA_PACKAGE_UPDATES
  "Install the marker that tells the program it came from our package, so it updates itself through PackageKit" OFF)

if(NOT (UNIX AND NOT APPLE))
  return()
endif()

set(KESTROVA_DEB_VERSION "${KESTROVA_VERSION}+${KESTROVA_BUILD_NUMBER}")
set(KESTROVA_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(KESTROVA_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

configure_file(${KESTROVA_PACKAGING_DIR}/com.halvern.Kestrova.metainfo.xml
  ${KESTROVA_PACKAGING_OUT}/com.halvern.Kestrova.metainfo.xml @ONLY)
configure_file(${KESTROVA_PACKAGING_DIR}/kestrova.1 ${KESTROVA_PACKAGING_OUT}/kestrova.1 @ONLY)
# A native package (its version has no Debian revision): changelog.gz.
configure_file(${KESTROVA_PACKAGING_DIR}/changelog ${KESTROVA_PACKAGING_OUT}/changelog @ONLY)
# Debian wants both compressed the same way every time (-n: no name, no time).
foreach(name kestrova.1 changelog)
  add_custom_command(OUTPUT ${KESTROVA_PACKAGING_OUT}/${name}.gz
    COMMAND gzip -9nc ${KESTROVA_PACKAGING_OUT}/${name} > ${KESTROVA_PACKAGING_OUT}/${name}.gz
    DEPENDS ${KESTROVA_PACKAGING_OUT}/${name}
    VERBATIM)
endforeach()
add_custom_target(kestrova_package_docs ALL DEPENDS
  ${KESTROVA_PACKAGING_OUT}/kestrova.1.gz ${KESTROVA_PACKAGING_OUT}/changelog.gz)

install(FILES ${KESTROVA_PACKAGING_OUT}/com.halvern.Kestrova.metainfo.xml DESTINATION share/metainfo)
install(FILES ${KESTROVA_PACKAGING_OUT}/kestrova.1.gz DESTINATION share/man/man1)
install(FILES ${KESTROVA_PACKAGING_DIR}/copyright DESTINATION share/doc/kestrova)
install(FILES ${KESTROVA_PACKAGING_OUT}/changelog.gz DESTINATION share/doc/kestrova)
if(KESTROVA_PACKAGE_UPDATES)
  file(WRITE ${KESTROVA_PACKAGING_OUT}/installed-from-package
    "This Kestrova was installed from its Debian package and updates itself through PackageKit.\n")
  install(FILES ${KESTROVA_PACKAGING_OUT}/installed-from-package DESTINATION share/kestrova)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VENDOR Halvern)
set(CPACK_PACKAGE_CONTACT "Halvern <kestrova@halvern.com>")
set(CPACK_PACKAGE_VERSION ${KESTROVA_DEB_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "use a phone as a low-latency webcam")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${KESTROVA_DEB_VERSION})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestrova.halvern.com/")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kestrova turns a phone, or any computer with a camera, into a low-latency
webcam for this desktop. The camera streams its picture and sound over
WebRTC on the local network or over USB; the receiver shows it in its own
window and as a virtual camera that video apps can pick. Pairing is a QR
code that carries a one-time token.")
# Libraries the program links come from dpkg-shlibdeps; what it loads by
# name at run time (GStreamer elements, QML imports, the typefaces) does not
# show in the binary, so it is listed here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-nice, \
gstreamer1.0-libav, gstreamer1.0-pipewire, \
qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-window, \
qml6-module-qtquick-templates, qml6-module-qtqml-workerscript, qml6-module-qtmultimedia, \
qml6-module-qtquick-dialogs, qml6-module-qtcore, qml6-module-qtquick-shapes, qml6-module-qt-labs-platform, \
qml6-module-qt-labs-folderlistmodel, fonts-inter, fonts-material-design-icons-iconfont")
# The updater installs through PackageKit; x264 is one of the camera's
# encoders; adb carries the USB link; Wayland sessions want Qt's plug-in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "packagekit, gstreamer1.0-plugins-ugly, adb, pipewire, qt6-wayland, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "v4l2loopback-dkms")
include(CPack)
