#!/usr/bin/env bash
# Builds Kandorex with its tests (installing what is missing) and runs the whole suite.
# KANDOREX_SANITIZE=1 runs it under the address and undefined-behaviour sanitizers.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
unset KANDOREX_TARGET  # every target: the suites run the program
if [ "${KANDOREX_SANITIZE:-0}" = 1 ]; then
  build="$here/build/asan"
  "$here/tools/setup.sh" "$build" -DKANDOREX_SANITIZE=ON
else
  build="$here/build/release"
  "$here/tools/setup.sh" "$build"
fi
cd "$build"
ctest --output-on-failure -j2 "$@"
