#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and the demo need.
# Idempotent: packages already present are left alone. Needs root (apt-get).
#
#   bash scripts/setup.sh              the Linux build and tests, and the Windows half
#   WINDOWS=0 bash scripts/setup.sh    the Linux build and tests only: no mingw-w64,
#                                      no autotools, no Wine
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libcurl4-openssl-dev libbz2-dev bzip2 libssl-dev libpugixml-dev libspng-dev
  libsodium-dev liblitehtml-dev libgumbo-dev
  libsdl2-dev libsdl2-ttf-dev libx11-dev libxext-dev libxfixes-dev fonts-inter
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  php-cli php8.2-bz2
  # The reference server as Server/README.md runs it (nginx in front of php-fpm),
  # Varnish caching in front of nginx as a content network would, and rclone for
  # the documented upload of a release to object storage. The tests start each as
  # their own processes on 127.0.0.1; no system service is used.
  nginx php8.2-fpm varnish rclone
  openssl util-linux
  xvfb xfonts-base xcompmgr openbox icewm xfwm4 xfconf dbus-daemon imagemagick xdotool x11-utils x11-xserver-utils
  ccache
)
# The Windows build (mingw-w64, posix threads), its libraries built from Debian
# source packages (dpkg-dev unpacks them, autotools configure libsodium), and Wine
# to run its tests.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev mingw-w64-tools dpkg-dev autoconf automake libtool wine wine64
  libwine xauth
  # The Windows setup program (NSIS) and Authenticode signatures, made on Linux by
  # packsmith setup and packsmith sign.
  nsis osslsigncode
  # Reads launcher.exe's own icon back in the tests, apart from packsmith's reader.
  icoutils
)
if [[ ${WINDOWS:-1} != 0 ]]; then
  PACKAGES+=("${WINDOWS_PACKAGES[@]}")
fi

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "setup: all packages present"
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
