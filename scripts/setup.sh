#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the real-host check need.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  juce-modules-source-data
  libcairo2-dev libx11-dev libxext-dev libxtst-dev libxfixes-dev libxkbcommon-dev
  libstb-dev librsvg2-dev fonts-roboto-unhinted
  libcurl4-openssl-dev ca-certificates openssl locales
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-xserver-utils
  # The editor's window tests run again under a window manager.
  openbox
  libsndfile1-dev
  sox python3
  # The real-host check (tests/host) runs Debian's Ardour 7 headless.
  ardour
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
