# What `cmake --install` puts where, and the Debian package CPack makes of
# it (scripts/package.sh). Paths are relative to the prefix, which is /usr
# in the package.
include(GNUInstallDirs)
set(VYM_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vym-sender)

install(TARGETS vym-sender vym-launch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and the changelog go in compressed, as Debian has them;
# gzip -n keeps the package the same from build to build.
find_program(GZIP gzip REQUIRED)
set(compressed)
foreach(file vym-sender.1 vym-launch.1 changelog)
  set(out ${CMAKE_BINARY_DIR}/packaging/${file}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/${file} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${file})
  list(APPEND compressed ${out})
endforeach()
add_custom_target(vym_compressed_docs ALL DEPENDS ${compressed})
install(FILES ${CMAKE_BINARY_DIR}/packaging/vym-sender.1.gz ${CMAKE_BINARY_DIR}/packaging/vym-launch.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz packaging/copyright README.md DESTINATION ${VYM_DOC_DIR})
# systemd looks for user units under lib/systemd/user of the prefix.
install(FILES packaging/vym-launch.service DESTINATION lib/systemd/user)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vym-sender)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "vym-sender maintainers <maintainers@users.noreply.c-seed-0b0d3517.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show a monitor of this PC live on a tablet connected through adb")
set(CPACK_PACKAGE_DESCRIPTION
    "vym-sender captures one monitor (X server, wlroots compositor or the\n"
    "desktop portal), encodes it as low-latency H.264 and streams it to a\n"
    "tablet whose connection the Android Debug Bridge forwards. vym-launch\n"
    "watches for devices, sets up adb's reverse forward and runs the sender\n"
    "for one connection after another.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; adb is run, not linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adb)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
