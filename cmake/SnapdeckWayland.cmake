# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# libwayland-client and the scanner that turns a protocol's XML into client code, for the program's
# own look at the compositor and for the test tools.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
if(NOT WAYLAND_SCANNER)
    pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
endif()
if(NOT WAYLAND_SCANNER)
    find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
endif()
# Seen by the function below from every folder, not only the first to include this file.
set(SNAPDECK_WAYLAND_SCANNER "${WAYLAND_SCANNER}" CACHE INTERNAL "wayland-scanner")

# Generates the client header and glue code (C) of the protocol in xml into the current binary
# folder; returns both in ${out}.
function(snapdeck_wayland_protocol xml out)
    get_filename_component(name "${xml}" NAME_WE)
    set(header "${CMAKE_CURRENT_BINARY_DIR}/${name}-client-protocol.h")
    set(code "${CMAKE_CURRENT_BINARY_DIR}/${name}-protocol.c")
    add_custom_command(OUTPUT "${header}" COMMAND ${SNAPDECK_WAYLAND_SCANNER} client-header "${xml}" "${header}"
                       DEPENDS "${xml}" VERBATIM)
    add_custom_command(OUTPUT "${code}" COMMAND ${SNAPDECK_WAYLAND_SCANNER} private-code "${xml}" "${code}"
                       DEPENDS "${xml}" VERBATIM)
    set(${out} "${header}" "${code}" PARENT_SCOPE)
endfunction()
