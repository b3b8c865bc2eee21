# The Debian package of the installed tree: cpack -G DEB in the build directory. Included by
# the top CMakeLists.txt after the install rules of the programs and data.

# Whoever builds a package for others names themselves: -DBRINDLEX_MAINTAINER="Name <mail>".
set(BRINDLEX_MAINTAINER "brindlex maintainers <maintainers@users.noreply.c-seed-3941f7b6.example>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

file(STRINGS ${CMAKE_SOURCE_DIR}/robot/core/constants.h version_line REGEX "program_version = ")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" brindlex_version "${version_line}")

# Manual pages and the changelog are gzipped as Debian wants them, without a name or time
# stamp in the gzip header, so the same sources give the same package.
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${packaging_dir}/changelog @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${packaging_dir}/copyright @ONLY)
set(gzipped "")
foreach(src man/brindlex.1 man/lisdor.1 man/brindlex.ctl.5 packaging/changelog)
  get_filename_component(n ${src} NAME)
  if(src MATCHES "^man/")
    set(from ${CMAKE_SOURCE_DIR}/${src})
  else()
    set(from ${CMAKE_BINARY_DIR}/${src})
  endif()
  add_custom_command(OUTPUT ${packaging_dir}/${n}.gz
    COMMAND gzip -9nc ${from} > ${packaging_dir}/${n}.gz
    DEPENDS ${from} VERBATIM)
  list(APPEND gzipped ${packaging_dir}/${n}.gz)
endforeach()
add_custom_target(gzipped_docs ALL DEPENDS ${gzipped})

install(FILES ${packaging_dir}/brindlex.1.gz ${packaging_dir}/lisdor.1.gz
        DESTINATION share/man/man1)
install(FILES ${packaging_dir}/brindlex.ctl.5.gz DESTINATION share/man/man5)
install(FILES ${packaging_dir}/changelog.gz ${packaging_dir}/copyright
        DESTINATION share/doc/brindlex)
# systemd finds units under /usr/lib and /usr/local/lib alike.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/systemd/brindlex@.service
              ${CMAKE_SOURCE_DIR}/packaging/systemd/brindlex@.path
              ${CMAKE_SOURCE_DIR}/packaging/systemd/brindlex@.timer
        DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/cron.d DESTINATION share/doc/brindlex/examples
        RENAME brindlex.cron.d)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/logrotate DESTINATION share/doc/brindlex/examples
        RENAME brindlex.logrotate)
# Only the package puts the logrotate file into /etc; cmake --install never writes outside its
# prefix.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_etc.cmake)
set(CPACK_BRINDLEX_LOGROTATE ${CMAKE_SOURCE_DIR}/packaging/logrotate)
file(WRITE ${packaging_dir}/conffiles "/etc/logrotate.d/brindlex\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindlex)
set(CPACK_PACKAGE_VERSION ${brindlex_version})
set(CPACK_PACKAGE_VENDOR "The brindlex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FidoNet file-echo robot and request-list converter")
set(CPACK_PACKAGE_DESCRIPTION "brindlex tosses the TIC files of a FidoNet node's inbound,
passes each file on to the area's links, answers the robot requests that links
send by netmail and hatches local files into an area. It keeps the DOS
conventions of its configuration files, so an old node's setup carries over.
lisdor turns ProBoard's filecfg.pro into dir.frq, the request list of T-Mail
and FrontDoor.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRINDLEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# FIX_ID.BAT and HATCH_ID.BAT take FILE_ID.DIZ out of ZIP archives with unzip.
set(CPACK_DEBIAN_PACKAGE_DEPENDS unzip)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS binkd)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging_dir}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
