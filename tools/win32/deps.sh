#!/usr/bin/env bash
# Builds the Windows lane's third-party libraries for x86_64-w64-mingw32 into PREFIX:
#   bin/lua53.dll (+ lib/liblua53.dll.a), static libpcre2-8, libzip and libdeflate, GoogleTest,
#   their headers, pkg-config files fit for a static link, and GTest's CMake package.
# Sources are Debian source packages (tools/deb-source.sh fetches them into build/deb-src);
# GoogleTest comes from /usr/src/googletest. Everything is
# compiled with the win32 thread-model compilers, so nothing imports libwinpthread-1.dll.
# A stamp per package (source version + build recipe) lets a second run do only what is missing;
# remove PREFIX/stamps/NAME to rebuild a package.
# Also installs the Debian packages the whole lane needs (compilers, Wine, locale sources).
# Usage: tools/win32/deps.sh [PREFIX]   (default build/win32-deps; relative to the project root)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
root=$PWD
prefix=$(realpath -m "${1:-build/win32-deps}")
host=x86_64-w64-mingw32
cc=$host-gcc-win32
cxx=$host-g++-win32
toolchain=$root/cmake/mingw-w64.cmake
jobs=2

say() { echo "win32-deps: $*" >&2; }
die() { say "$*"; exit 1; }

packages=(g++-mingw-w64-x86-64-win32 gcc-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64
          libz-mingw-w64-dev googletest dpkg-dev xz-utils cmake ninja-build make pkg-config
          wine wine64 locales)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
fi

mkdir -p "$prefix"/{bin,include,lib/pkgconfig,stamps,build,logs}

# Debian source packages: fetched through a private apt configuration (tools/deb-source.sh).
# shellcheck source=../deb-source.sh
. "$root/tools/deb-source.sh"

# ---------------------------------------------------------------------------------------------
# Stamps: "SOURCE-VERSION RECIPE" per package; the recipe hash covers the build function, the
# toolchain file and the compiler, so changing any of them rebuilds that package.
recipe() {
  { declare -f "build_$1" cmake_build pc_static; cat "$toolchain" "$root/cmake/mingw-w64-static.cmake"; "$cxx" --version | head -n1; } | sha1sum | cut -c1-12
}
is_current() {  # NAME [VERSION]: built by this recipe (from that version, where it is known)
  local stamp=$prefix/stamps/$1 version recipe
  [ -f "$stamp" ] || return 1
  read -r version recipe < "$stamp"
  [ "$recipe" = "$(recipe "$1")" ] && { [ -z "${2:-}" ] || [ "$version" = "$2" ]; }
}
mark_done() { echo "$2 $(recipe "$1")" > "$prefix/stamps/$1"; }

cmake_build() {  # NAME SOURCE_DIR [cmake options...]: configure, build and install into PREFIX
  local name=$1 src=$2; shift 2
  local b=$prefix/build/$name
  rm -rf "$b"
  cmake -S "$src" -B "$b" -G Ninja -Wno-dev --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKANDOREX_WIN32_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$b" -j $jobs
  cmake --install "$b"
}

# pc_static FILE [EXTRA_CFLAGS]: a .pc fit for a static link that locates itself: PREFIX becomes
# ${pcfiledir}/../.., and Libs.private and Requires.private are folded into Libs and Requires
# (CMake's pkg_check_modules reads only those).
pc_static() {
  local f=$1
  awk -v root="$prefix" -v cflags="${2:-}" '
    function rel(s,   i) {
      while ((i = index(s, root)) > 0) s = substr(s, 1, i - 1) "${pcfiledir}/../.." substr(s, i + length(root))
      return s
    }
    function value(s) { sub(/^[^:]*:[[:space:]]*/, "", s); return s }
    /^Libs.private:/ { plibs = value($0); next }
    /^Requires.private:/ { preqs = value($0); next }
    { lines[++n] = rel($0) }
    END {
      for (i = 1; i <= n; i++) {
        l = lines[i]
        if (l ~ /^Libs:/ && plibs != "") l = l " " plibs
        if (l ~ /^Cflags:/ && cflags != "") l = l " " cflags
        if (l ~ /^Requires:/ && preqs != "") { l = l ", " preqs; preqs = "" }
        gsub(/[[:space:]]+/, " ", l); sub(/ $/, "", l)
        print l
      }
      if (preqs != "") print "Requires: " preqs
    }' "$f" > "$f.new"
  mv "$f.new" "$f"
}

build_lua() {
  local src; src=$(srcdir lua5.3)/src
  local b=$prefix/build/lua5.3
  local release; release=$(sed -nE 's/^#define LUA_VERSION_(MAJOR|MINOR|RELEASE)[[:space:]]+"([0-9]+)".*/\2/p' "$src/lua.h" | paste -sd.)
  [ "$release" = 5.3.6 ] || die "lua5.3 source is Lua $release, the lane is built for 5.3.6"
  rm -rf "$b"; mkdir -p "$b"
  # Lua compiled as C++ (errors are C++ exceptions that unwind the host's frames and run their
  # destructors) with C linkage (plain names in the export table). The C library headers come
  # first, outside the extern "C" block: in C++ mode math.h and stdlib.h declare overloads and
  # templates, which C linkage forbids; their guards keep Lua's own includes from repeating them.
  local c n h
  for c in "$src"/*.c; do
    n=$(basename "$c" .c)
    case $n in lua|luac) continue ;; esac
    { echo '// Generated by tools/win32/deps.sh: Lua compiled as C++ with C linkage.'
      echo '#include "lprefix.h"'
      for h in assert ctype errno float limits locale math setjmp signal stdarg stddef stdio \
               stdlib string time; do
        echo "#include <$h.h>"
      done
      printf 'extern "C" {\n#include "%s"\n}\n' "$n.c"
    } > "$b/$n.cpp"
  done
  (cd "$b" && printf '%s\n' ./*.cpp | xargs -P $jobs -I{} \
     "$cxx" -O2 -Wall -DLUA_BUILD_AS_DLL -DLUA_COMPAT_5_2 -I"$src" -c {} -o {}.o)
  "$cxx" -shared -s -o "$b/lua53.dll" "$b"/*.o -static-libgcc -static-libstdc++ \
    -Wl,--out-implib,"$b/liblua53.dll.a"
  local imports
  imports=$($host-objdump -p "$b/lua53.dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort | paste -sd' ')
  [ "$imports" = "kernel32.dll msvcrt.dll" ] || die "lua53.dll imports $imports; expected KERNEL32 and msvcrt only"
  install -m644 "$b/lua53.dll" "$prefix/bin/"
  install -m644 "$b/liblua53.dll.a" "$prefix/lib/"
  install -m644 "$src"/{lua.h,luaconf.h,lualib.h,lauxlib.h,lua.hpp} "$prefix/include/"
}

build_pcre2() {
  cmake_build pcre2 "$(srcdir pcre2)" \
    -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
    -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
    -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF \
    -DPCRE2_SUPPORT_LIBREADLINE=OFF -DINSTALL_MSVC_PDB=OFF
  # Without PCRE2_STATIC the header declares every function dllimport.
  pc_static "$prefix/lib/pkgconfig/libpcre2-8.pc" -DPCRE2_STATIC
  pc_static "$prefix/lib/pkgconfig/libpcre2-posix.pc" -DPCRE2_STATIC
  # Its installer always adds the manual; pcre2-config names absolute paths, pkg-config serves.
  rm -rf "$prefix/share/doc" "$prefix/man" "$prefix/bin/pcre2-config"
}

build_libzip() {
  cmake_build libzip "$(srcdir libzip)" \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  grep -q '^#define ZIP_STATIC' "$prefix/include/zipconf.h" || die "zipconf.h lacks ZIP_STATIC"
  pc_static "$prefix/lib/pkgconfig/libzip.pc"
}

build_libdeflate() {
  local src; src=$(srcdir libdeflate)
  local b=$prefix/build/libdeflate
  rm -rf "$b"; cp -a "$src" "$b"
  # The upstream Makefile names the static library libdeflatestatic.lib for mingw targets.
  make -C "$b" -j $jobs CC="$cc" AR="$host-ar" CFLAGS=-O2 libdeflatestatic.lib >/dev/null
  install -m644 "$b/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  install -m644 "$b/libdeflate.h" "$prefix/include/"
  local version; version=$(sed -nE 's/^#define LIBDEFLATE_VERSION_STRING[[:space:]]+"(.*)"/\1/p' "$b/libdeflate.h")
  # shellcheck disable=SC2016  # ${...} are pkg-config's variables
  sed -e "s|@PREFIX@|\${pcfiledir}/../..|" -e 's|@INCDIR@|${prefix}/include|' \
      -e 's|@LIBDIR@|${prefix}/lib|' -e "s|@VERSION@|$version|" \
      "$b/libdeflate.pc.in" > "$prefix/lib/pkgconfig/libdeflate.pc"
}

build_gtest() {
  # GCC 12's win32 thread model has no std::mutex or std::condition_variable; GoogleTest uses
  # them only for Notification (its own thread tests' start signal), and takes a replacement
  # from its hook header for ports. That header is installed with the others, so the library
  # and every test see the same definition.
  local src=$prefix/build/gtest-src
  rm -rf "$src"; cp -a /usr/src/googletest "$src"
  cat > "$src/googletest/include/gtest/internal/custom/gtest-port.h" <<'HDR'
// Windows lane (tools/win32/deps.sh): mingw-w64 GCC with the win32 thread model before GCC 13
// lacks std::mutex and std::condition_variable, which the stock Notification needs.
#ifndef GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
#define GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
#if defined(__MINGW32__) && defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#include <atomic>
#define GTEST_HAS_NOTIFICATION_ 1
namespace testing {
namespace internal {
// Start signal for GoogleTest's own thread tests; waits are short, so a spin serves.
class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { notified_.store(true, std::memory_order_release); }
  void WaitForNotification() {
    while (!notified_.load(std::memory_order_acquire)) __builtin_ia32_pause();
  }

 private:
  std::atomic<bool> notified_{false};
};
}  // namespace internal
}  // namespace testing
#endif
#endif  // GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
HDR
  # Without gmock: the Linux lane's libgtest-dev has none either.
  cmake_build gtest "$src" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
  pc_static "$prefix/lib/pkgconfig/gtest.pc"
  pc_static "$prefix/lib/pkgconfig/gtest_main.pc"
}

# ---------------------------------------------------------------------------------------------
# A failing step stops the script (set -e); show the end of its log.
log_file=
trap 'if [ -n "$log_file" ]; then tail -n 40 "$log_file" >&2; say "failed; log: $log_file"; fi' EXIT
start=$SECONDS
built=()
for entry in lua:lua5.3 pcre2:pcre2 libzip:libzip libdeflate:libdeflate gtest:; do
  name=${entry%%:*} pkg=${entry#*:}
  if [ -n "$pkg" ]; then  # a source package: its version is known once fetched
    is_current "$name" && continue
    fetch "$pkg"
    version=$pkg-$(src_version "$pkg")
  else
    version=googletest-$(dpkg-query -W -f='${Version}' googletest)
    is_current "$name" "$version" && continue
  fi
  say "building $version"
  t=$SECONDS
  log_file=$prefix/logs/$name-build.log
  "build_$name" > "$log_file" 2>&1
  log_file=
  mark_done "$name" "$version"
  say "built $version in $((SECONDS - t)) s"
  built+=("$name")
done
if [ ${#built[@]} -eq 0 ]; then
  say "up to date in $prefix ($(cut -d' ' -f1 "$prefix"/stamps/* | paste -sd' '))"
else
  say "built ${built[*]} into $prefix in $((SECONDS - start)) s"
fi
