#!/usr/bin/env bash
# Builds the Windows lister (kandorex.exe, cross-built with mingw-w64; the third-party
# libraries from Debian's source packages, cached under build/) and runs it under Wine with
# the given arguments. Paths on the Linux side are reached as Z:\..., e.g. 'Z:\usr\share\doc'.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/win32/deps.sh" >&2
build=$here/build/win32
# shellcheck source=cmake-build.sh
. "$here/tools/cmake-build.sh"
configure_and_build --windows --target kandorex "$build"
exec "$here/tools/win32/wine-run.sh" "$build/kandorex.exe" "$@"
