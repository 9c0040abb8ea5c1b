# The Debian package: `cpack -G DEB` in a build folder (or scripts/package.sh) packs what
# `cmake --install` installs into quiltmark_<version>_<arch>.deb beside it.
include(GNUInstallDirs)

set(QUILTMARK_PACKAGE_MAINTAINER "The Quiltmark developers <quiltmark@users.noreply.github.com>"
    CACHE STRING "The Maintainer field of the Debian package")

# A native package: its changelog is ours, and it must be compressed reproducibly (no name, no
# time stamp in the gzip header).
set(package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quiltmark)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/packaging/changelog
          ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(package_changelog DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_dependencies(quiltmark package_changelog)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${package_doc_dir})

# Folders made by the installation get 0755 whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_QUILTMARK_STRIP "${CMAKE_STRIP}")
set(CPACK_QUILTMARK_SANITIZE ${QUILTMARK_SANITIZE})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripProgram.cmake)
set(CPACK_PACKAGE_NAME quiltmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quiltmark developers")
set(CPACK_PACKAGE_CONTACT "${QUILTMARK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stitch screen clips into one picture larger than the screen")
set(CPACK_PACKAGE_DESCRIPTION
"Quiltmark joins screen clips into one picture, larger than the screen if
need be: maps, long documents and diagrams that never fit on one screen.
Each capture lands at the next cell of a grid; a search moves it to where
its overlap with the picture matches best, over the whole picture if need
be, and the grid's steps are learned from the first clips.

Clips also come from BMP, GIF and PNG files, the clipboard and scanners
(SANE). The picture can be cropped, turned, mirrored and saved as BMP, GIF
or PNG. Its command line joins clip files into one picture without a display.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/quiltmark/quiltmark")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries the program opens itself when a file, a colour reduction or a scan first needs
# them: dpkg-shlibdeps cannot see those. dpkg-shlibdeps appends what it finds in the program.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgif7, libimagequant0, libdeflate0, libtiff6, libsane1")
# A Wayland session needs Qt's Wayland platform and the screenshot portal; X11 needs neither.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, xdg-desktop-portal")

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
