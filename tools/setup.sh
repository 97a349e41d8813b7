#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing) and builds Kandorex.
# Usage: [KANDOREX_TARGET=TARGET] tools/setup.sh [BUILD_DIR] [extra cmake arguments...]
# KANDOREX_TARGET builds only that target (e.g. kandorex, without the test suites); default: all.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
shift || true

packages=(g++ cmake ninja-build pkg-config libpcre2-dev libicu-dev libdeflate-dev zlib1g-dev liblua5.3-dev libgtest-dev mandoc zip unzip python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
fi

tools/linux-deps.sh  # the static libzip

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >&2
fi
cmake --build "$build" -j2 ${KANDOREX_TARGET:+--target "$KANDOREX_TARGET"} >&2
