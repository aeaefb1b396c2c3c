#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Runs as root or through sudo; packages already present are skipped.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-multimedia-dev qt6-serialport-dev qt6-svg-dev qt6-translations-l10n libgl-dev
  libmosquitto-dev mosquitto libicu-dev
  fonts-ipafont-gothic
  xvfb xauth libxcb1-dev
  clang-format python3
  gcc-avr avr-libc binutils-avr simavr libsimavr-dev avrdude libelf-dev
  dpkg-dev file librsvg2-bin lintian appstream desktop-file-utils xdotool poppler-utils
  gcc-arm-none-eabi libnewlib-arm-none-eabi qemu-system-arm
  locales  # the character map code page 932's table is made from
  # the core's module for the browser (wasm32-wasi) and node, which runs its test
  clang-19 lld-19 libc++-19-dev-wasm32 libc++abi-19-dev-wasm32 libclang-rt-19-dev-wasm32 wasi-libc
  nodejs
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
