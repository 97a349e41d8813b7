#!/usr/bin/env bash
# Builds the Windows lister (kandorex.exe, cross-built with mingw-w64; the third-party
# libraries from Debian's source packages, cached under build/) and runs it under Wine with
# the given arguments. Paths on the Linux side are reached as Z:\..., e.g. 'Z:\usr\share\doc'.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/win32/deps.sh" >&2
build=$here/build/win32
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" >&2
fi
cmake --build "$build" --target kandorex >&2
exec "$here/tools/win32/wine-run.sh" "$build/kandorex.exe" "$@"
