# The Debian packages each command needs; sourced by the scripts beside it.
BUILD_PACKAGES=(cmake make g++ qt6-base-dev libgl-dev libjpeg-dev)
TEST_PACKAGES=(xvfb xdotool matchbox-window-manager x11-utils imagemagick fonts-dejavu-core
               desktop-file-utils appstream clang libclang-rt-14-dev)
