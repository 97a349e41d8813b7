#!/usr/bin/env bash
# Builds the Windows lane with its tests (cross-built with mingw-w64, warnings as errors; the
# third-party libraries from tools/win32/deps.sh) and runs the suites under Wine. The Wine server is
# stopped at the end, whatever the result. A suite that does not build fails the run, and the
# suites that did build still run; a failed test runs once more, and every test that needed
# that is named (tools/win32/ctest-once-more.sh). Then the zip for users is written and tried
# (tools/win32/test-package-zip.sh). Exit status: 0 only when everything built and passed.
# Usage: tools/test-win32.sh [BUILD_DIR] [ctest arguments...]   (default build/win32)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/win32}
shift || true

"$here/tools/win32/deps.sh" >&2
trap '"$here/tools/win32/wine-run.sh" --stop' EXIT
# shellcheck source=cmake-build.sh
. "$here/tools/cmake-build.sh"
built=0
configure_and_build --windows --keep-going "$build" -DKANDOREX_TESTS=ON -DKANDOREX_WARNINGS_AS_ERRORS=ON || built=$?
tested=0
"$here/tools/win32/ctest-once-more.sh" "$build" "$@" || tested=$?
packaged=0
"$here/tools/win32/test-package-zip.sh" "$build" || packaged=$?
[ "$built" -eq 0 ] && [ "$tested" -eq 0 ] && [ "$packaged" -eq 0 ]
