# The Debian package (scripts/package): what `cmake --install` puts below the prefix,
# plus the two files Debian expects of every package in /usr/share/doc/ostrel.

include(GNUInstallDirs)

set(OSTREL_PACKAGE_MAINTAINER "Ostrel Maintainers <packages@ostrel.app>")
# The date of the packaged release, as the AppStream metadata names it.
set(OSTREL_RELEASE_DATE "Sat, 01 Jun 2024 00:00:00 +0000")

# copyright in Debian's machine-readable format. An Apache licence is referred to in
# /usr/share/common-licenses, as Debian asks; any other licence text is carried whole.
set(license_file ${CMAKE_SOURCE_DIR}/LICENSE)
set(copyright ${CMAKE_BINARY_DIR}/packaging/copyright)
string(CONCAT copyright_text
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: Ostrel\n"
    "Upstream-Contact: ${OSTREL_PACKAGE_MAINTAINER}\n"
    "\n"
    "Files: *\n"
    "Copyright: 2024 The Ostrel authors\n")
if(EXISTS ${license_file})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license_file})
    file(READ ${license_file} license)
    if(license MATCHES "Apache License" AND license MATCHES "Version 2\\.0")
        string(APPEND copyright_text
            "License: Apache-2.0\n"
            "\n"
            "License: Apache-2.0\n"
            " Licensed under the Apache License, Version 2.0 (the \"License\");\n"
            " you may not use this file except in compliance with the License.\n"
            " You may obtain a copy of the License at\n"
            " .\n"
            "     https://www.apache.org/licenses/LICENSE-2.0\n"
            " .\n"
            " Unless required by applicable law or agreed to in writing, software\n"
            " distributed under the License is distributed on an \"AS IS\" BASIS,\n"
            " WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.\n"
            " See the License for the specific language governing permissions and\n"
            " limitations under the License.\n"
            " .\n"
            " On Debian systems, the complete text of the Apache version 2.0 license\n"
            " can be found in \"/usr/share/common-licenses/Apache-2.0\".\n")
    else()
        # Each line indented by one space, empty lines as " .", as the format wants.
        string(REGEX REPLACE "\n+$" "" license "${license}")
        string(REPLACE "\n" "\n " indented " ${license}\n")
        string(REGEX REPLACE "\n[ \t]*\n" "\n .\n" indented "${indented}")
        string(REGEX REPLACE "\n[ \t]*\n" "\n .\n" indented "${indented}")
        string(APPEND copyright_text "License: custom\n" "${indented}")
    endif()
else()
    string(APPEND copyright_text "License: LicenseRef-proprietary\n All rights reserved.\n")
endif()
file(WRITE ${copyright} "${copyright_text}")

# The changelog and the manual pages, compressed the way Debian wants them: best
# compression, no name or time stamp inside. The package is made by Ostrel's own makers
# (a native package), so its changelog is changelog.gz.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
find_program(OSTREL_GZIP gzip REQUIRED)
set(compressed "")
foreach(source IN ITEMS ${CMAKE_BINARY_DIR}/packaging/changelog ${CMAKE_CURRENT_LIST_DIR}/ostrel.1
                        ${CMAKE_CURRENT_LIST_DIR}/ostrel-server.1)
    get_filename_component(name ${source} NAME)
    set(output ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${OSTREL_GZIP} -9nc ${source} > ${output}
        DEPENDS ${source}
        VERBATIM)
    list(APPEND compressed ${output})
endforeach()
add_custom_target(ostrel_package_docs ALL DEPENDS ${compressed})

install(FILES ${copyright} ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/ostrel)
install(FILES ${CMAKE_BINARY_DIR}/packaging/ostrel.1.gz ${CMAKE_BINARY_DIR}/packaging/ostrel-server.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VENDOR "Ostrel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${OSTREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for a personal cloud-storage service")
set(CPACK_PACKAGE_INSTALL_DIRECTORY ostrel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OSTREL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://ostrel.app")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (dialogs, network errors) in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# The extended description; CPack puts the summary above it and indents it.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Ostrel shows the state of your personal cloud storage at a glance: a\n"
    "dashboard with your storage figures and previews of your files, shared\n"
    "items, recent activity and storage buckets, each with a screen of its own.\n"
    "When the backend cannot be reached it keeps working with sample data and\n"
    "says so, and it tells you when a newer version is available.\n"
    "\n"
    "The package also holds ostrel-server, a small backend that serves the app\n"
    "a snapshot of a folder or of a JSON document.")
include(CPack)
