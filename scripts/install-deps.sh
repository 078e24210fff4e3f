#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the application need.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
    qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev
    qt6-shadertools-dev qt6-shader-baker qt6-5compat-dev qt6-qpa-plugins
    qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-dialogs
    qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qtquick-window
    qml6-module-qtquick-templates qml6-module-qtqml-statemachine qml6-module-qttest
    qml6-module-qt5compat-graphicaleffects qml6-module-qt-labs-folderlistmodel
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev openssl
    xvfb xauth xdotool imagemagick fonts-lato iproute2 util-linux
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
