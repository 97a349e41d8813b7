#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing) and builds Kandorex.
# Usage: [KANDOREX_TARGET=TARGET] tools/setup.sh [BUILD_DIR] [extra cmake arguments...]
# KANDOREX_TARGET builds only that target (e.g. kandorex, without the test suites); default: all.
# A new folder is configured as a release build; cmake arguments configure it again (see
# tools/cmake-build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
shift || true

packages=(g++ cmake ninja-build pkg-config libpcre2-dev libicu-dev libdeflate-dev zlib1g-dev liblua5.3-dev libgtest-dev mandoc bash-completion zip unzip python3)
# shellcheck source=apt-install.sh
. tools/apt-install.sh
apt_install setup "${packages[@]}"

tools/linux-deps.sh  # the static libzip

# shellcheck source=cmake-build.sh
. tools/cmake-build.sh
configure_and_build ${KANDOREX_TARGET:+--target "$KANDOREX_TARGET"} "$build" "$@"
