#!/usr/bin/env bash
# Builds the Linux build's own copy of libzip into PREFIX: a static, position-independent
# library from Debian's source package, without encryption and without bzip2, lzma and zstd.
# Debian's libzip4 links libcrypto, libbz2 and more, and every start of the program would map
# and relocate them for a module few runs use; the static copy needs only zlib (CMakeLists.txt
# links the system's). (The Windows lane builds it the same way, see tools/win32/deps.sh.)
# Its mktime calls go to the program's own conversion (kx_libzip_mktime in
# src/luaext/zip_archive.cpp): glibc's looks at /etc/localtime again on every call when TZ is
# unset, and libzip converts a time per entry of every archive it opens. A stamp (source
# version + recipe) lets a second run do nothing. CMake finds the prefix as KANDOREX_LINUX_DEPS.
# Usage: tools/linux-deps.sh [PREFIX]   (default build/linux-deps; relative to the project root)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
prefix=$(realpath -m "${1:-build/linux-deps}")

say() { echo "linux-deps: $*" >&2; }
die() { say "$*"; exit 1; }

packages=(gcc cmake ninja-build pkg-config zlib1g-dev dpkg-dev xz-utils)
# shellcheck source=apt-install.sh
. tools/apt-install.sh
apt_install linux-deps "${packages[@]}"

# shellcheck source=deb-source.sh
. "$root/tools/deb-source.sh"

build_libzip() {
  local b=$prefix/build/libzip
  rm -rf "$b"
  cmake -S "$(srcdir libzip)" -B "$b" -G Ninja -Wno-dev --log-level=WARNING \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_C_COMPILER=gcc -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_C_FLAGS=-Dmktime=kx_libzip_mktime \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  cmake --build "$b" -j 2
  cmake --install "$b"
  rm -f "$prefix"/lib/libzip.so*
  [ -f "$prefix/lib/libzip.a" ] || die "no libzip.a in $prefix/lib"
  ! grep -q 'ssl\|crypto\|bz2\|gnutls\|nettle' "$prefix/lib/pkgconfig/libzip.pc" ||
    die "libzip.pc still names an encryption or bzip2 library"
  # CMakeLists.txt names zlib itself.
  sed -i -E '/^Libs.private:/d' "$prefix/lib/pkgconfig/libzip.pc"
}

recipe=$({ declare -f build_libzip; gcc --version | head -n1; } | sha1sum | cut -c1-12)
stamp=$prefix/stamps/libzip
mkdir -p "$prefix/stamps" "$prefix/logs"
if [ -f "$stamp" ] && [ "$(cut -d' ' -f2 "$stamp")" = "$recipe" ] && [ -f "$prefix/lib/libzip.a" ]; then
  exit 0
fi
fetch libzip
version=libzip-$(src_version libzip)
say "building $version"
log=$prefix/logs/libzip-build.log
build_libzip > "$log" 2>&1 || { tail -n 40 "$log" >&2; die "failed; log: $log"; }
echo "$version $recipe" > "$stamp"
say "built $version into $prefix"
