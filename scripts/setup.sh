#!/usr/bin/env bash
# Installs everything the build, the demo and the test suite need on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++ make python3 git \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  g++-mingw-w64-x86-64 wine64 xvfb x11-utils x11-apps imagemagick \
  >/dev/null
echo "setup: packages installed"
