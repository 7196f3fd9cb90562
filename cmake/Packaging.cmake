# The Debian package: `cpack -G DEB` in a build configured for /usr (see README).
# Everything `cmake --install` puts in place, and the CUPS backend, which only a system-wide
# installation can give CUPS (component "cups-backend").
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ormelind)
set(CPACK_PACKAGE_VENDOR "calnivo")
set(CPACK_PACKAGE_CONTACT "Ormelind maintainers <ormelind@calnivo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop fax client for the Calnivo service")
set(CPACK_PACKAGE_DESCRIPTION
    "Sends PDF documents as faxes through a Calnivo account. Any program prints to it through \
the print queue \"Ormelind\"; documents show as they will be faxed.")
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
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-daemon, cups-filters, gnome-keyring, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/deb/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
