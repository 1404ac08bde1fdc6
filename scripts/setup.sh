#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-translations-l10n qt6-l10n-tools \
  libgl-dev libxkbcommon-dev libxcb1-dev \
  libsqlite3-dev sqlite3 libcurl4-openssl-dev libcpp-httplib-dev \
  libxmp-dev qt6-multimedia-dev \
  libbenchmark-dev fonts-dejavu-core >/dev/null
