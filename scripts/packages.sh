# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Debian packages each command needs; sourced by the scripts beside it.
BUILD_PACKAGES=(cmake make g++ qt6-base-dev libgl-dev libjpeg-dev libpng-dev pkgconf)
TEST_PACKAGES=(xvfb xdotool matchbox-window-manager x11-utils imagemagick fonts-dejavu-core
               desktop-file-utils appstream clang libclang-rt-14-dev)
# Qt's Wayland platform, so the browser runs natively on Wayland shells rather than via XWayland
BUILD_PACKAGES+=(qt6-wayland)
# Asking the compositor, before Qt starts, whether it decorates windows itself
BUILD_PACKAGES+=(libwayland-dev wayland-protocols)
# Wayland end to end: the compositor, its input and screenshot tools, the protocol files
WAYLAND_TEST_PACKAGES=(phoc grim wtype libwayland-dev pkgconf librust-wayland-protocols-dev)
# A compositor that leaves decoration to its clients, as GNOME's does
WAYLAND_TEST_PACKAGES+=(weston)
# A screen reader's view through AT-SPI: its buses and registry, a private session bus, its Python
# bindings
TEST_PACKAGES+=(at-spi2-core dbus-bin dbus-daemon python3-pyatspi)
# Opening a photo as a desktop does: one browser per session bus (dbus-run-session,
# dbus-update-activation-environment), and GIO's `gio open` with the MIME database it reads
TEST_PACKAGES+=(dbus-bin dbus-daemon libglib2.0-bin shared-mime-info)
# Licence check of the checkout
TEST_PACKAGES+=("${WAYLAND_TEST_PACKAGES[@]}" reuse)
# debian/control read by dpkg's own parser (tests/package/check-build-depends.sh)
TEST_PACKAGES+=(libdpkg-perl)
# Building the Debian package on this machine: what dpkg-buildpackage needs besides
# BUILD_PACKAGES (build-essential, which dpkg-checkbuilddeps always asks for, and the rest of
# debian/control's Build-Depends), lintian, and git for the copy of the tree
PACKAGE_PACKAGES=(build-essential debhelper dpkg-dev lintian git appstream desktop-file-utils
                  dbus-daemon)
# Building it in a clean Debian 12 root instead, which gets its build dependencies itself
CLEAN_ROOT_PACKAGES=(debootstrap lintian git)
# Building it for another architecture (arm64, the phones'), and running that architecture's
# programs here: qemu-user, registered with the kernel's binfmt_misc
CROSS_PACKAGES=(qemu-user-static binfmt-support)
# The test that installs it in a clean Debian 12 root
INSTALL_TEST_PACKAGES=(debootstrap xvfb xdotool matchbox-window-manager x11-utils imagemagick
                       desktop-file-utils appstream)
# Qt's WebP, TIFF and Mac icon plugins, so the tests see photos of other formats under a JPEG
# name decoded where they should be and refused where they should not reach a plugin at all
TEST_PACKAGES+=(qt6-image-formats-plugins)
# Rendering the application's icon to the PNGs the program compiles in (scripts/icons.sh)
ICON_PACKAGES=(librsvg2-bin)
