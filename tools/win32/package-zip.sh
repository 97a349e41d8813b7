#!/usr/bin/env bash
# Writes the Windows build as users get it: kandorex-VERSION-win64.zip with kandorex.exe
# (standalone: the Lua runtime inside as a resource, the C++ runtime linked statically),
# LICENSE and README.txt (CR LF line ends), and the German manual pages as HTML.
# Usage: tools/win32/package-zip.sh [BUILD_DIR] [OUT_DIR]   (defaults build/win32 and build/)
# Prints the path of the zip.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../apt-install.sh
. "$root/tools/apt-install.sh"
apt_install package-zip mandoc zip
build=$(realpath -m "${1:-$root/build/win32}")
out=$(realpath -m "${2:-$root/build}")
version=$(sed -nE 's/^project\(Kandorex VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
exe=$build/kandorex.exe
[ -f "$exe" ] || { echo "package-zip: no $exe (build the Windows lane first)" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
x86_64-w64-mingw32-strip -o "$stage/kandorex.exe" "$exe"
sed 's/\r*$/\r/' "$root/LICENSE" > "$stage/LICENSE"
sed 's/\r*$/\r/' "$root/packaging/README-win64.txt" > "$stage/README.txt"
pages=()
for page in kandorex.1 kandorex-skript.7; do
  mandoc -T html "$root/doc/$page" > "$stage/${page%.*}.html"
  pages+=("${page%.*}.html")
done
mkdir -p "$out"
zip=$out/kandorex-$version-win64.zip
rm -f "$zip"
(cd "$stage" && TZ=UTC zip -q -X "$zip" kandorex.exe LICENSE README.txt "${pages[@]}")
echo "$zip"
