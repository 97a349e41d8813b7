#!/usr/bin/env bash
# Builds the Debian package kandorex_VERSION_amd64.deb from a release build: the program,
# the German manual pages, the bash completion, and /usr/share/doc/kandorex with README, changelog.gz and the
# machine-readable copyright file. Dependencies come from dpkg-shlibdeps, plus the ICU package
# the program opens at its first locale-aware comparison (dlopen, which dpkg-shlibdeps cannot see).
# Usage: tools/package-deb.sh [BUILD_DIR] [OUT_DIR]   (defaults build/package and build/)
# BUILD_DIR is configured with the package's flags: not the folder of the tests and benchmarks.
# Prints the path of the package.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build/package}")
out=$(realpath -m "${2:-$here/build}")

# shellcheck source=apt-install.sh
. "$here/tools/apt-install.sh"
apt_install package-deb dpkg-dev fakeroot

# Built as Debian builds its own packages: dpkg-buildflags with every hardening feature (stack
# protector, fortified functions, full RELRO with immediate binding, PIE), taken in by cmake when
# the folder is configured; CPPFLAGS (the fortify level) has no variable of cmake's own. The
# build type's -O3 follows the flags' -O2 and wins.
buildflag() { (cd "$here" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
KANDOREX_TARGET=kandorex "$here/tools/setup.sh" "$build" -DKANDOREX_TESTS=OFF \
  -DCMAKE_C_FLAGS="$(buildflag CPPFLAGS) $(buildflag CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(buildflag CPPFLAGS) $(buildflag CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(buildflag LDFLAGS)"
version=$(sed -nE 's/^project\(Kandorex VERSION ([0-9.]+).*/\1/p' "$here/CMakeLists.txt")
[ -n "$version" ] || { echo "package-deb: no version in CMakeLists.txt" >&2; exit 1; }
head -n1 "$here/packaging/changelog" | grep -q "^kandorex ($version)" ||
  { echo "package-deb: packaging/changelog does not begin with version $version" >&2; exit 1; }
arch=$(dpkg --print-architecture)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
cmake --install "$build" --prefix "$root/usr" --component Unspecified >&2
# Stripped as dh_strip does: symbols not needed for relocation, the compiler's .comment and .note.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/bin/kandorex"
gzip -9n "$root/usr/share/man/man1/kandorex.1"
gzip -9n "$root/usr/share/man/man7/kandorex-skript.7"
doc=$root/usr/share/doc/kandorex
install -d "$doc"
install -m644 "$here/README.md" "$doc/README"
install -m644 "$here/packaging/copyright" "$doc/copyright"
gzip -9n < "$here/packaging/changelog" > "$doc/changelog.gz"
chmod 644 "$doc/changelog.gz"

# dpkg-shlibdeps reads a debian/control; a minimal one in the staging folder serves.
mkdir -p "$stage/debian"
printf 'Source: kandorex\n\nPackage: kandorex\nArchitecture: any\n' > "$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O -e"root/usr/bin/kandorex" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# The ICU the program was built against (its headers name the library it opens).
icu=libicu$(pkg-config --modversion icu-i18n | cut -d. -f1)
dpkg-query -W "$icu" >/dev/null || { echo "package-deb: no package $icu" >&2; exit 1; }
rm -rf "$stage/debian"

install -d "$root/DEBIAN"
size=$(du -sk --apparent-size "$root/usr" | cut -f1)
cat > "$root/DEBIAN/control" <<EOF
Package: kandorex
Version: $version
Architecture: $arch
Maintainer: Kandorex-Entwickler <kontakt@kandorex.de>
Installed-Size: $size
Depends: $depends, $icu
Section: utils
Priority: optional
Homepage: https://kandorex.de
Description: Dateilister mit Spalten, Masken und Lua-Skripten
 Kandorex durchsucht Verzeichnisse und listet Dateien, deren Namen auf
 Platzhalter-, Regex- oder phonetische Masken passen, mit Spalten für
 Attribute, Beschreibungen, Datum, Größe, Inhalt und CRC32 auf der Konsole
 oder in Spalten-, CSV- und Listendateien. Lua-5.3-Skripte können Einträge
 auswählen, Zeilen gestalten und sortieren.
EOF
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 755 {} +
mkdir -p "$out"
deb=$out/kandorex_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >&2
echo "$deb"
