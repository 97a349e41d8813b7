#!/usr/bin/env bash
# The package lane: builds the Debian package (tools/package-deb.sh), checks it with lintian
# (-I --pedantic: no tag at all) and its program's hardening, unpacks it with dpkg-deb -x and
# runs the unpacked program (help, a listing, a script using the zip module) and its manual
# pages (man -l). The program must need none of libzip, libcrypto and libbz2 at start (libzip is
# linked in statically without them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "test-package: $*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

packages=(lintian man-db dpkg-dev binutils)
# shellcheck source=apt-install.sh
. "$here/tools/apt-install.sh"
apt_install test-package "${packages[@]}"

deb=$("$here/tools/package-deb.sh" "$here/build/package" "$here/build")
say "built $deb"

# lintian runs as root only with --allow-root. Every tag fails the lane: errors, warnings, and
# with -I --pedantic the informational and pedantic ones too (hardening, unneeded sections).
lint=$(lintian --allow-root -I --pedantic --tag-display-limit 0 "$deb" 2>&1) ||
  fail "lintian did not run: $lint"
[ -z "$lint" ] || { printf '%s\n' "$lint" >&2; fail "lintian reports the tags above"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin/kandorex
for f in usr/bin/kandorex usr/share/man/man1/kandorex.1.gz usr/share/man/man7/kandorex-skript.7.gz \
         usr/share/bash-completion/completions/kandorex usr/share/doc/kandorex/README \
         usr/share/doc/kandorex/changelog.gz usr/share/doc/kandorex/copyright; do
  [ -f "$work/root/$f" ] || fail "the package lacks /$f"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$work/root/usr/share/doc/kandorex/copyright" || fail "copyright is not machine-readable"
depends=$(dpkg-deb -f "$deb" Depends)
say "Depends: $depends"
grep -q 'libc6' <<<"$depends" || fail "Depends lacks libc6"
grep -q 'libicu' <<<"$depends" || fail "Depends lacks ICU (loaded at the first locale-aware comparison)"
# Hardened as Debian's own binaries, stripped as dh_strip strips (lintian asks the same; these
# say which part is missing).
headers=$(readelf -lhdSW "$bin")
grep -q 'Type: *DYN' <<<"$headers" || fail "the program is no position-independent executable"
grep -q 'GNU_RELRO' <<<"$headers" || fail "the program has no RELRO segment"
grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$headers" || fail "the program is not bound at once (bind-now)"
if grep -Eq '\] \.comment |\] \.note ' <<<"$headers"; then fail "the program keeps .comment or .note"; fi
symbols=$(objdump -T "$bin")
grep -q '__stack_chk_fail' <<<"$symbols" || fail "the program has no stack protector"
grep -Eq '__[a-z]+_chk' <<<"$symbols" || fail "the program calls no fortified function"
needed=$(objdump -p "$bin" | sed -n 's/^ *NEEDED *//p' | paste -sd' ')
say "NEEDED: $needed"
if grep -Eq 'libzip|libcrypto|libbz2|libssl|libgnutls' <<<"$needed"; then
  fail "the program loads $needed at every start"
fi

# The unpacked program: help, a listing, the zip module.
help=$("$bin" 2>&1) || fail "kandorex without arguments: exit status $?"
grep -q 'Aufruf: KANDOREX' <<<"$help" || fail "kandorex without arguments shows no help"
mkdir "$work/tree"
printf 'hallo\n' > "$work/tree/eins.txt"
listing=$("$bin" "$work/tree" '*.txt' /q 2>&1) || fail "listing: exit status $?"
grep -q 'eins.txt' <<<"$listing" || fail "the listing lacks eins.txt: $listing"
cat > "$work/zip.lua" <<EOF
local z = zip()
assert(z:open("$work/tree/a.zip"))
assert(z:add("$work/tree/eins.txt", "eins.txt"))
z:close()
assert(z:open("$work/tree/a.zip", true))
print("entries", z:filecount(), z:filename(1))
EOF
zipped=$("$bin" "$work/tree" '*.none' /q "/s$work/zip.lua" 2>&1) || fail "zip script: exit status $?"
grep -q $'entries\t1\teins.txt' <<<"$zipped" || fail "the zip module did not work: $zipped"

for page in man1/kandorex.1.gz man7/kandorex-skript.7.gz; do
  text=$(MANWIDTH=80 LANG=C.UTF-8 man -l "$work/root/usr/share/man/$page" 2>&1) ||
    fail "man -l $page: exit status $?"
  grep -q 'BESCHREIBUNG' <<<"$text" || fail "man -l $page shows no page: $(head -n5 <<<"$text")"
done
say "package $(basename "$deb") passed"
