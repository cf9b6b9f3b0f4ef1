# Where the programs and their data are installed, the desktop integration, and the
# Debian package built from that installation (cpack -G DEB in the build folder).
#
# Layout under the prefix:
#   bin/strider, bin/strider-demo, bin/strider-cli
#   share/strider/language/{cn,en}.json, share/strider/robot_sim.py
#   share/applications/strider.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/NxN/apps/strider.png, share/man/man1/*.1.gz

include(GNUInstallDirs)

set(STRIDER_DATADIR ${CMAKE_INSTALL_DATADIR}/strider)
# Stands in until the project has an address of its own: the software-centre id must be
# a reverse domain name; it names the metainfo file, which also holds the screenshot's
# address.
set(STRIDER_APPSTREAM_ID org.example.strider)

# ---- programs and their data ----

set(STRIDER_PROGRAMS strider strider-demo)
if(TARGET strider-cli)
    list(APPEND STRIDER_PROGRAMS strider-cli)
endif()
install(TARGETS ${STRIDER_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES language/cn.json language/en.json DESTINATION ${STRIDER_DATADIR}/language)
install(PROGRAMS tools/robot_sim.py DESTINATION ${STRIDER_DATADIR})

# ---- desktop entry, software-centre data, icons, manual pages ----

# Freedesktop systems only: Windows and macOS have their own ways, and the icon tool
# would need Qt's libraries on the path there at build time.
if(UNIX AND NOT APPLE)
    install(FILES packaging/strider.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES packaging/${STRIDER_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

    # The theme icons are the icon's own hand-drawn sizes, read out of icon.ico at build time
    # so that they cannot drift from the picture the window shows.
    add_executable(icon_sizes packaging/icon_sizes.cpp)
    target_link_libraries(icon_sizes PRIVATE ${QT}::Gui)
    set(STRIDER_ICON_SIZES 16 24 32 48 64 128 256)
    set(STRIDER_ICON_THEME_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging/hicolor)
    set(STRIDER_ICON_FILES "")
    foreach(size IN LISTS STRIDER_ICON_SIZES)
        list(APPEND STRIDER_ICON_FILES ${STRIDER_ICON_THEME_DIR}/${size}x${size}/apps/strider.png)
    endforeach()
    add_custom_command(OUTPUT ${STRIDER_ICON_FILES}
        COMMAND icon_sizes ${CMAKE_CURRENT_SOURCE_DIR}/resources/images/icon.ico
                ${STRIDER_ICON_THEME_DIR} strider ${STRIDER_ICON_SIZES}
        DEPENDS icon_sizes ${CMAKE_CURRENT_SOURCE_DIR}/resources/images/icon.ico
        COMMENT "Writing the theme icons from icon.ico"
        VERBATIM)
    add_custom_target(strider_icons ALL DEPENDS ${STRIDER_ICON_FILES})
    foreach(size IN LISTS STRIDER_ICON_SIZES)
        install(FILES ${STRIDER_ICON_THEME_DIR}/${size}x${size}/apps/strider.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()

    # Manual pages, compressed where gzip is at hand.
    set(STRIDER_MAN_PAGES strider.1 strider-demo.1)
    if(TARGET strider-cli)
        list(APPEND STRIDER_MAN_PAGES strider-cli.1)
    endif()
    find_program(STRIDER_GZIP gzip)
    set(STRIDER_MAN_DIR ${CMAKE_CURRENT_BINARY_DIR}/packaging/man)
    set(STRIDER_MAN_FILES "")
    foreach(page IN LISTS STRIDER_MAN_PAGES)
        if(STRIDER_GZIP)
            # -n leaves the name and time out of the header, so the package is reproducible.
            add_custom_command(OUTPUT ${STRIDER_MAN_DIR}/${page}.gz
                COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${page} ${STRIDER_MAN_DIR}/${page}
                COMMAND ${STRIDER_GZIP} -9 -n -f ${STRIDER_MAN_DIR}/${page}
                DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${page}
                VERBATIM)
            list(APPEND STRIDER_MAN_FILES ${STRIDER_MAN_DIR}/${page}.gz)
        else()
            list(APPEND STRIDER_MAN_FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${page})
        endif()
    endforeach()
    add_custom_target(strider_man ALL DEPENDS ${STRIDER_MAN_FILES})
    install(FILES ${STRIDER_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# ---- the Debian package ----

set(STRIDER_PACKAGE_MAINTAINER "Strider developers <strider@example.org>"
    CACHE STRING "Maintainer field of the Debian package: a name and an address that reads mail")

set(CPACK_PACKAGE_NAME strider)
set(CPACK_PACKAGE_VENDOR "Strider developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${STRIDER_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor and remote control for a four-legged walking robot")
# Debian's extended description: lines of at most 80 columns, paragraphs apart.
if(TARGET strider-cli)
    set(STRIDER_PACKAGE_PROGRAMS "the window (strider), a command-line front end
(strider-cli) and strider-demo, the window with a simulated robot, which
needs python3.")
else()
    set(STRIDER_PACKAGE_PROGRAMS "the window (strider) and strider-demo, the
window with a simulated robot, which needs python3.")
endif()
set(CPACK_PACKAGE_DESCRIPTION "Strider poses a small four-legged walking robot with eight servos live,
builds tables of action frames, saves and opens .rob files, downloads action
groups into the robot's 255 slots, runs them (also online, with the running
frame highlighted), erases them and calibrates the robot, in Chinese or
English.

The package holds ${STRIDER_PACKAGE_PROGRAMS}

The robot is reached over a USB serial port (/dev/ttyUSB0 or /dev/ttyACM0).
Opening it needs membership of the group dialout: adduser USER dialout,
then log in again.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS python3)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS fonts-noto-cjk)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
if(NOT CPACK_GENERATOR)
    set(CPACK_GENERATOR TGZ)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND EXISTS /usr/bin/dpkg)
        set(CPACK_GENERATOR DEB)
    endif()
endif()
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/_install[^/]*/" "__pycache__" "\\\\.pyc$")
include(CPack)
