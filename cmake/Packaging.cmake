# Where the programs and their data are installed, the desktop integration, and the
# packages built from that installation with CPack in the build folder: the Debian package
# (cpack -G DEB), the Windows installer (cpack -G NSIS) and the macOS disk image
# (cpack -G DragNDrop).
#
# Layout under the prefix, on Linux:
#   bin/strider, bin/strider-demo, bin/strider-cli
#   share/strider/language/{cn,en}.json, share/strider/robot_sim.py, share/strider/robot-model.json
#   share/applications/strider.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/NxN/apps/strider.png, share/man/man1/*.1.gz
# On Windows: bin/strider.exe, bin/strider-cli.exe, Qt's libraries and plugins beside them
# (windeployqt), bin/translations/qtbase_zh_CN.qm, bin/qt.conf, share/strider/language/.
# On macOS, one bundle: Strider.app/Contents/MacOS/{strider,strider-demo,strider-cli},
# Contents/share/strider/ (the language files, robot_sim.py), Contents/translations/,
# Qt's frameworks and plugins (macdeployqt).
# Every program finds its data in ../share/strider from its own folder.

include(GNUInstallDirs)

# Stands in until the project has an address of its own: the software-centre id must be
# a reverse domain name; it names the metainfo file, which also holds the screenshot's
# address.
set(STRIDER_APPSTREAM_ID org.example.strider)

# ---- programs and their data ----

set(STRIDER_PROGRAMS strider strider-demo)
if(TARGET strider-cli)
    list(APPEND STRIDER_PROGRAMS strider-cli)
endif()

if(WIN32 OR APPLE)
    # Qt's own tools and translations, as the Qt that the build uses reports them.
    get_target_property(STRIDER_QMAKE ${QT}::qmake IMPORTED_LOCATION)
    if(NOT STRIDER_QMAKE)
        get_target_property(STRIDER_QMAKE ${QT}::qmake IMPORTED_LOCATION_RELEASE)
    endif()
    execute_process(COMMAND ${STRIDER_QMAKE} -query QT_INSTALL_BINS
                    OUTPUT_VARIABLE STRIDER_QT_BINS OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${STRIDER_QMAKE} -query QT_INSTALL_TRANSLATIONS
                    OUTPUT_VARIABLE STRIDER_QT_TRANSLATIONS OUTPUT_STRIP_TRAILING_WHITESPACE)
    # Qt's Chinese texts of its buttons and dialogs (QtTranslations loads qtbase_zh_CN).
    set(STRIDER_QT_QM ${STRIDER_QT_TRANSLATIONS}/qtbase_zh_CN.qm)
endif()

if(WIN32)
    # The window starts without a console window. The simulated robot needs a
    # pseudo-terminal, which Windows lacks: no strider-demo there.
    set_target_properties(strider strider-demo PROPERTIES WIN32_EXECUTABLE ON)
    list(REMOVE_ITEM STRIDER_PROGRAMS strider-demo)
    set(STRIDER_DATADIR ${CMAKE_INSTALL_DATADIR}/strider)
    install(TARGETS ${STRIDER_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # The compiler's runtime libraries beside the programs.
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
    include(InstallRequiredSystemLibraries)
    # Qt's libraries and plugins beside the programs; qt.conf points Qt at them and at the
    # translations (QLibraryInfo reads it).
    find_program(STRIDER_WINDEPLOYQT windeployqt HINTS ${STRIDER_QT_BINS})
    if(NOT STRIDER_WINDEPLOYQT)
        message(FATAL_ERROR "windeployqt was not found beside ${STRIDER_QMAKE}")
    endif()
    if(EXISTS ${STRIDER_QT_QM})
        install(FILES ${STRIDER_QT_QM} DESTINATION ${CMAKE_INSTALL_BINDIR}/translations)
    endif()
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/qt.conf "[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/qt.conf DESTINATION ${CMAKE_INSTALL_BINDIR})
    set(STRIDER_DEPLOY_FILES "")
    foreach(program IN LISTS STRIDER_PROGRAMS)
        string(APPEND STRIDER_DEPLOY_FILES " \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}.exe\"")
    endforeach()
    set(STRIDER_DEPLOY_CODE "
        execute_process(COMMAND \"${STRIDER_WINDEPLOYQT}\" --no-translations --no-compiler-runtime
                        ${STRIDER_DEPLOY_FILES} RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR \"windeployqt failed: \${status}\")
        endif()")
elseif(APPLE)
    # One bundle: the window is the application, the other programs ride inside it.
    set(STRIDER_BUNDLE Strider.app)
    set_target_properties(strider PROPERTIES
        MACOSX_BUNDLE ON
        OUTPUT_NAME Strider
        MACOSX_BUNDLE_BUNDLE_NAME Strider
        MACOSX_BUNDLE_GUI_IDENTIFIER ${STRIDER_APPSTREAM_ID}
        MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
        MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION})
    set(STRIDER_DATADIR ${STRIDER_BUNDLE}/Contents/share/strider)
    install(TARGETS strider BUNDLE DESTINATION .)
    list(REMOVE_ITEM STRIDER_PROGRAMS strider)
    install(TARGETS ${STRIDER_PROGRAMS} RUNTIME DESTINATION ${STRIDER_BUNDLE}/Contents/MacOS)
    if(EXISTS ${STRIDER_QT_QM})
        install(FILES ${STRIDER_QT_QM} DESTINATION ${STRIDER_BUNDLE}/Contents/translations)
    endif()
    find_program(STRIDER_MACDEPLOYQT macdeployqt HINTS ${STRIDER_QT_BINS})
    if(NOT STRIDER_MACDEPLOYQT)
        message(FATAL_ERROR "macdeployqt was not found beside ${STRIDER_QMAKE}")
    endif()
    set(STRIDER_DEPLOY_EXTRA "")
    foreach(program IN LISTS STRIDER_PROGRAMS)
        string(APPEND STRIDER_DEPLOY_EXTRA
               " \"-executable=\${CMAKE_INSTALL_PREFIX}/${STRIDER_BUNDLE}/Contents/MacOS/${program}\"")
    endforeach()
    # macdeployqt also writes Contents/Resources/qt.conf, whose paths are relative to
    # Contents: the translations above are where QLibraryInfo looks.
    set(STRIDER_DEPLOY_CODE "
        execute_process(COMMAND \"${STRIDER_MACDEPLOYQT}\" \"\${CMAKE_INSTALL_PREFIX}/${STRIDER_BUNDLE}\"
                        ${STRIDER_DEPLOY_EXTRA} RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR \"macdeployqt failed: \${status}\")
        endif()")
else()
    set(STRIDER_DATADIR ${CMAKE_INSTALL_DATADIR}/strider)
    install(TARGETS ${STRIDER_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES language/cn.json language/en.json DESTINATION ${STRIDER_DATADIR}/language)
install(PROGRAMS tools/robot_sim.py DESTINATION ${STRIDER_DATADIR})
# The physical model the walk simulation starts from; users copy and edit it.
install(FILES models/robot-model.json DESTINATION ${STRIDER_DATADIR})
# Qt's libraries go in last: on macOS the deployment signs the bundle, which must be whole
# by then.
if(STRIDER_DEPLOY_CODE)
    install(CODE "${STRIDER_DEPLOY_CODE}")
endif()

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
# Qt's own Chinese texts come from the translations of the Qt the programs link.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS fonts-noto-cjk)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# ---- the Windows installer and the macOS disk image ----

set(CPACK_PACKAGE_INSTALL_DIRECTORY Strider)
if(WIN32)
    # cpack -G NSIS: an installer with a start-menu entry for the window and an uninstaller.
    set(CPACK_NSIS_DISPLAY_NAME "Strider ${PROJECT_VERSION}")
    set(CPACK_NSIS_PACKAGE_NAME Strider)
    set(CPACK_NSIS_MUI_ICON ${CMAKE_CURRENT_SOURCE_DIR}/resources/images/icon.ico)
    set(CPACK_NSIS_MUI_UNIICON ${CMAKE_CURRENT_SOURCE_DIR}/resources/images/icon.ico)
    set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\strider.exe")
    set(CPACK_PACKAGE_EXECUTABLES strider Strider)
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
elseif(APPLE)
    # cpack -G DragNDrop: a disk image holding Strider.app and a link to /Applications.
    set(CPACK_DMG_VOLUME_NAME "Strider ${PROJECT_VERSION}")
    set(CPACK_DMG_FORMAT UDZO)
endif()

if(NOT CPACK_GENERATOR)
    set(CPACK_GENERATOR TGZ)
    if(WIN32)
        set(CPACK_GENERATOR NSIS)
    elseif(APPLE)
        set(CPACK_GENERATOR DragNDrop)
    elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND EXISTS /usr/bin/dpkg)
        set(CPACK_GENERATOR DEB)
    endif()
endif()
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/_install[^/]*/" "__pycache__" "\\\\.pyc$")
include(CPack)
