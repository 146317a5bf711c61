# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs the build into a scratch prefix and checks that a launcher finds everything it needs.
set(prefix "${BUILD_DIR}/install-check")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/snapdeck
             share/applications/${APP_ID}.desktop
             share/icons/hicolor/scalable/apps/${APP_ID}.svg
             share/icons/hicolor/48x48/apps/${APP_ID}.png
             share/metainfo/${APP_ID}.metainfo.xml
             share/dbus-1/services/${APP_ID}.service)
    if(NOT EXISTS "${prefix}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
file(STRINGS "${prefix}/share/applications/${APP_ID}.desktop" exec REGEX "^Exec=")
string(REGEX REPLACE "^Exec=([^ ]*).*" "\\1" binary "${exec}")
if(NOT EXISTS "${prefix}/bin/${binary}")
    message(FATAL_ERROR "the desktop entry starts '${binary}', which is not installed")
endif()
# The session bus starts what the service file names: the program installed under this prefix.
file(STRINGS "${prefix}/share/dbus-1/services/${APP_ID}.service" service_exec REGEX "^Exec=")
if(NOT service_exec STREQUAL "Exec=${prefix}/bin/snapdeck")
    message(FATAL_ERROR "the D-Bus service starts '${service_exec}', not ${prefix}/bin/snapdeck")
endif()
file(STRINGS "${prefix}/share/dbus-1/services/${APP_ID}.service" service_name REGEX "^Name=")
if(NOT service_name STREQUAL "Name=${APP_ID}")
    message(FATAL_ERROR "the D-Bus service is '${service_name}', not the desktop entry's ${APP_ID}")
endif()
file(REMOVE_RECURSE "${prefix}")
