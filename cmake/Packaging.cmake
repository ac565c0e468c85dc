# Installation beyond the program itself (the AppStream metainfo, the manual page, the Debian
# copyright and changelog), the Debian package made from it with CPack, and the version header of
# the Windows resources. Included by the top-level CMakeLists.txt after src/, whose install rules
# place the executable, the desktop entry and the icons.
#
#   packaging/build-deb BUILD_DIR    builds with Debian's hardening flags and runs CPack

# The package's name and one-line description are the ones compiled into the program, so the two
# cannot drift apart: read them from the identity header.
file(READ "${PROJECT_SOURCE_DIR}/src/core/config/identity.h" tidewell_identity)
foreach(constant IN ITEMS kPackageName kPackageDescription kIdentifier)
  if(NOT tidewell_identity MATCHES "${constant} =[ \n]*\"([^\"]+)\"")
    message(FATAL_ERROR "src/core/config/identity.h has no ${constant}")
  endif()
  set(tidewell_${constant} "${CMAKE_MATCH_1}")
endforeach()

set(TIDEWELL_PACKAGE_MAINTAINER "Tidewell <desktop@tidewell.test>" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")

set(tidewell_docdir "${CMAKE_INSTALL_DATADIR}/doc/${tidewell_kPackageName}")

# AppStream 1.0 (Debian 13) names the developer in <developer> and calls <developer_name>
# deprecated; AppStream 0.16 (Debian 12) knows only <developer_name>. A package is built on the
# release it is for, so the metainfo takes the form that release's AppStream reads.
find_program(TIDEWELL_APPSTREAMCLI appstreamcli)
set(tidewell_appstream_version "0")
if(TIDEWELL_APPSTREAMCLI)
  execute_process(COMMAND "${TIDEWELL_APPSTREAMCLI}" --version OUTPUT_VARIABLE tidewell_appstream_output
                  ERROR_QUIET RESULT_VARIABLE tidewell_appstream_status)
  if(tidewell_appstream_status EQUAL 0 AND tidewell_appstream_output MATCHES "([0-9]+\\.[0-9]+(\\.[0-9]+)?)")
    set(tidewell_appstream_version "${CMAKE_MATCH_1}")
  endif()
endif()
if(tidewell_appstream_version VERSION_GREATER_EQUAL "1.0")
  set(TIDEWELL_METAINFO_DEVELOPER "  <developer id=\"app.tidewell\">\n    <name>Tidewell</name>\n  </developer>")
else()
  set(TIDEWELL_METAINFO_DEVELOPER "  <developer_name>Tidewell</developer_name>")
endif()
configure_file("${PROJECT_SOURCE_DIR}/packaging/linux/${tidewell_kIdentifier}.metainfo.xml.in"
               "${CMAKE_BINARY_DIR}/packaging/${tidewell_kIdentifier}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/${tidewell_kIdentifier}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/copyright" DESTINATION "${tidewell_docdir}")

# Debian wants manual pages and changelogs compressed with gzip -9 and without the time stamp gzip
# would otherwise write, so that two builds of the same sources give the same package.
find_program(TIDEWELL_GZIP gzip REQUIRED)
function(tidewell_install_gzipped source name destination)
  set(output "${CMAKE_BINARY_DIR}/packaging/${name}.gz")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/packaging"
    COMMAND "${TIDEWELL_GZIP}" -9 -n -c "${source}" > "${output}"
    DEPENDS "${source}" VERBATIM)
  set_property(GLOBAL APPEND PROPERTY TIDEWELL_GZIPPED "${output}")
  install(FILES "${output}" DESTINATION "${destination}")
endfunction()
tidewell_install_gzipped("${PROJECT_SOURCE_DIR}/packaging/linux/tidewell.1" tidewell.1 "${CMAKE_INSTALL_MANDIR}/man1")
# A native package (no Debian revision in its version) carries its one changelog as changelog.gz.
tidewell_install_gzipped("${PROJECT_SOURCE_DIR}/packaging/debian/changelog" changelog "${tidewell_docdir}")
get_property(tidewell_gzipped GLOBAL PROPERTY TIDEWELL_GZIPPED)
add_custom_target(tidewell_packaging_files ALL DEPENDS ${tidewell_gzipped})

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE tidewell_deb_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE tidewell_dpkg_status ERROR_QUIET)
if(NOT tidewell_dpkg_status EQUAL 0)
  set(tidewell_deb_arch "amd64")
endif()
set(tidewell_deb_file "${tidewell_kPackageName}_${PROJECT_VERSION}_${tidewell_deb_arch}.deb")

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME "${tidewell_kPackageName}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tidewell")
set(CPACK_PACKAGE_CONTACT "${TIDEWELL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${tidewell_kPackageDescription}")
set(CPACK_PACKAGE_DESCRIPTION_FILE "${PROJECT_SOURCE_DIR}/packaging/debian/description")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME "${tidewell_deb_file}")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${tidewell_deb_arch}")
set(CPACK_DEBIAN_PACKAGE_SECTION "x11")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TIDEWELL_SERVICE_ORIGIN}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries come from dpkg-shlibdeps. The notification stream's libcurl verifies the service
# against the system's certificate bundle, a file no library dependency brings in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
# A screen reader reaches the window through the accessibility bus, which GTK does not start by
# itself; the page's own tree reaches it from GTK 4.14 on (see the description).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "at-spi2-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "orca")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

# What the packaging tests need to know about this build.
file(WRITE "${CMAKE_BINARY_DIR}/packaging-config.json"
  "{\"deb\": \"${CMAKE_BINARY_DIR}/${tidewell_deb_file}\", \"package\": \"${tidewell_kPackageName}\", "
  "\"version\": \"${PROJECT_VERSION}\", \"description\": \"${tidewell_kPackageDescription}\", "
  "\"identifier\": \"${tidewell_kIdentifier}\", \"origin\": \"${TIDEWELL_SERVICE_ORIGIN}\", "
  "\"prefix\": \"${CPACK_PACKAGING_INSTALL_PREFIX}\"}\n")

# The Windows resource script (windows/tidewell.rc) takes its version from this header, so the
# version resource says what the project says.
configure_file("${PROJECT_SOURCE_DIR}/windows/version.h.in" "${CMAKE_BINARY_DIR}/generated/windows_version.h" @ONLY)
