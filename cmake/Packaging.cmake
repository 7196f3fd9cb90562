# The Debian package: `cpack -G DEB` in a build configured for /usr (see README).
# Everything `cmake --install` puts in place, and the CUPS backend, which only a system-wide
# installation can give CUPS (component "cups-backend").
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ormelind)
set(CPACK_PACKAGE_VENDOR "calnivo")
set(CPACK_PACKAGE_CONTACT "Ormelind maintainers <ormelind@calnivo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop fax client for the Calnivo service")
# No quotes or semicolons: CPack hands the text on as a list and through its own quoting.
set(CPACK_PACKAGE_DESCRIPTION
    "Sends PDF documents as faxes through a Calnivo account. Any program prints to it through \
the print queue named Ormelind, and documents show as they will be faxed.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified cups-backend)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries as dpkg-shlibdeps finds them; the Qt plugins it loads (platform, SQLite) and
# what it calls or talks to besides.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "cups-client, dbus, qt6-qpa-plugins, libqt6sql6-sqlite")
# The toolkit's own texts (standard buttons, file panels) in the user's language.
# pkexec (policykit-1 in Debian 12) asks an administrator's password when a user installs the
# print queue from the preferences.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "cups-daemon, cups-filters, gnome-keyring, policykit-1, qt6-translations-l10n")
# The print queue: added at install where the scheduler runs, removed with the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/cmake/deb/postinst ${CMAKE_SOURCE_DIR}/cmake/deb/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# copyright and changelog where Debian packages keep them (a native package: changelog.gz).
set(ORMELIND_DEB_DOC ${CMAKE_BINARY_DIR}/deb-doc)
configure_file(${CMAKE_SOURCE_DIR}/cmake/deb/changelog.in ${ORMELIND_DEB_DOC}/changelog @ONLY)
find_program(ORMELIND_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${ORMELIND_DEB_DOC}/changelog.gz
    COMMAND ${ORMELIND_GZIP} -9 -n -f -k ${ORMELIND_DEB_DOC}/changelog
    DEPENDS ${ORMELIND_DEB_DOC}/changelog
    COMMENT "Compressing the package's changelog"
    VERBATIM)
add_custom_target(deb_changelog ALL DEPENDS ${ORMELIND_DEB_DOC}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/deb/copyright ${ORMELIND_DEB_DOC}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ormelind)
include(CPack)
