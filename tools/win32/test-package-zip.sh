#!/usr/bin/env bash
# Checks the zip for Windows users: writes it (package-zip.sh), unpacks it into a fresh folder
# and runs the unpacked kandorex.exe under Wine (help, a listing, a script using the zip
# module). The program may import only system DLLs: no lua53.dll, no C++ or GCC runtime.
# Usage: tools/win32/test-package-zip.sh [BUILD_DIR]   (default build/win32)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
say() { echo "test-package-zip: $*" >&2; }
fail() { say "FAILED: $*"; exit 1; }
zip=$("$root/tools/win32/package-zip.sh" "${1:-$root/build/win32}" "$root/build")
say "built $zip"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/dist"
[ "$(cd "$work/dist" && LC_ALL=C ls | paste -sd' ')" = "LICENSE README.txt kandorex-skript.html kandorex.exe kandorex.html" ] ||
  fail "the zip holds $(cd "$work/dist" && ls | paste -sd' ')"
for f in LICENSE README.txt; do
  # Every line ends in CR LF.
  if grep -q $'[^\r]$\|^$' "$work/dist/$f"; then fail "$f has a line without CR LF"; fi
done
for f in kandorex.html kandorex-skript.html; do
  grep -q 'BESCHREIBUNG' "$work/dist/$f" || fail "$f holds no manual page"
done
imports=$(x86_64-w64-mingw32-objdump -p "$work/dist/kandorex.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' |
          tr '[:upper:]' '[:lower:]' | sort | paste -sd' ')
say "imports: $imports"
if grep -Eq 'lua|libstdc|libgcc|libwinpthread|zip|pcre|deflate|zlib' <<<"$imports"; then
  fail "kandorex.exe is not standalone: it imports $imports"
fi

run() { "$root/tools/win32/wine-run.sh" "$work/dist/kandorex.exe" "$@"; }
help=$(run 2>&1) || fail "kandorex.exe without arguments: exit status $?"
grep -q 'Aufruf: KANDOREX' <<<"$help" || fail "kandorex.exe shows no help: $help"
mkdir "$work/tree"
printf 'hallo\r\n' > "$work/tree/eins.txt"
wtree="Z:${work//\//\\}\\tree"
listing=$(run "$wtree" '*.txt' /q 2>&1) || fail "listing: exit status $?"
grep -q 'eins.txt' <<<"$listing" || fail "the listing lacks eins.txt: $listing"
cat > "$work/zip.lua" <<LUA
local z = zip()
assert(z:open([[$wtree\\a.zip]]))
assert(z:add([[$wtree\\eins.txt]], "eins.txt"))
z:close()
assert(z:open([[$wtree\\a.zip]], true))
print("entries", z:filecount(), z:filename(1))
LUA
zipped=$(run "$wtree" '*.none' /q "/sZ:${work//\//\\}\\zip.lua" 2>&1) || fail "zip script: exit status $?"
grep -q $'entries\t1\teins.txt' <<<"$zipped" || fail "the zip module did not work: $zipped"
say "$(basename "$zip") passed"
