#!/usr/bin/env bash
# Installs the Debian packages Kovrim needs to build, test and run, and nothing
# more. Quiet and quick when everything is already there; `apt-get update` runs
# only when something is missing, so a second `make` costs a few dpkg queries.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev
  libqt6opengl6-dev # Qt Charts' CMake package needs Qt's OpenGL one, which this holds
  libgl-dev libpng-dev libdeflate-dev libwebp-dev
  libbenchmark-dev
  fonts-dejavu-core fonts-liberation2
  desktop-file-utils # the install test validates the desktop entry
  clickhouse-server # the fetch tests start their own spot database on loopback
  # ...and their own front before it, with its TLS certificates, and an HTTP
  # proxy, on loopback. Debian's nginx package has the proxy and TLS modules
  # built in; nginx-light only adds an extra module to it.
  nginx tinyproxy openssl
  python3-ephem # an independent ephemeris the solar position test checks against
)
# --with-x: screen tests and screenshots under a virtual display.
# --with-fuzz: clang with libFuzzer and the sanitizer run-times, for `make fuzz`.
# --with-package: dpkg-shlibdeps and file, with which CPack finds the package's
# dependencies, and lintian, which checks the package.
for option in "$@"; do
  case "$option" in
    --with-x) packages+=(xvfb x11-utils xdotool imagemagick) ;;
    --with-fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
    --with-package) packages+=(dpkg-dev file lintian) ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# The server, nginx and tinyproxy packages would start their system-wide
# services on installation; the tests start their own, so services are kept
# from starting while apt runs (unless the machine already has its own rule for
# that).
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee /usr/sbin/policy-rc.d >/dev/null
  "${sudo[@]}" chmod 755 /usr/sbin/policy-rc.d
  trap '"${sudo[@]}" rm -f /usr/sbin/policy-rc.d' EXIT
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
