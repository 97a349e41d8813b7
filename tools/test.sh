#!/usr/bin/env bash
# Builds Kandorex with its tests (installing what is missing) and runs the whole suite: the
# Linux lane, then the Windows lane (cross-built with mingw-w64, run under Wine; see
# tools/test-win32.sh). KANDOREX_SANITIZE=1 runs the Linux lane alone under the address and
# undefined-behaviour sanitizers; KANDOREX_LANES=linux or =windows runs one lane.
# Arguments go to the Linux lane's ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
unset KANDOREX_TARGET  # every target: the suites run the program
lanes=${KANDOREX_LANES:-linux windows}
[ "${KANDOREX_SANITIZE:-0}" = 1 ] && lanes=linux
status=0
if [[ " $lanes " == *" linux "* ]]; then
  if [ "${KANDOREX_SANITIZE:-0}" = 1 ]; then
    build="$here/build/asan"
    "$here/tools/setup.sh" "$build" -DKANDOREX_SANITIZE=ON
  else
    build="$here/build/release"
    "$here/tools/setup.sh" "$build"
  fi
  (cd "$build" && ctest --output-on-failure -j2 "$@") || status=1
fi
if [[ " $lanes " == *" windows "* ]]; then
  "$here/tools/test-win32.sh" || status=1
fi
exit $status
