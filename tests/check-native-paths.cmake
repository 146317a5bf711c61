# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Fails when code in src/ turns paths into bytes or back with QFile's codec, which loses a name that
# is not UTF-8: docs/architecture.md asks for nativePath() and pathFromNative().
# Usage: cmake -DSOURCE_DIR=<checkout> -P check-native-paths.cmake

cmake_minimum_required(VERSION 3.16)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
if(NOT sources)
    message(FATAL_ERROR "no sources under ${SOURCE_DIR}/src")
endif()
set(problems "")
foreach(source IN LISTS sources)
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "encodeName|decodeName")
    foreach(line IN LISTS lines)
        # What a comment says of them is no use of them.
        string(REGEX REPLACE "//.*" "" code "${line}")
        if(code MATCHES "(QFile::(encode|decode)Name)")
            string(APPEND problems "${source}: ${CMAKE_MATCH_1} in: ${line}\n")
        endif()
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "Paths through QFile's codec instead of nativePath():\n${problems}")
endif()
list(LENGTH sources count)
message(STATUS "none of the ${count} files in src/ uses QFile's codec for paths")
