#!/usr/bin/env bash
# Runs a Windows program of the Windows lane under Wine (CMake's CMAKE_CROSSCOMPILING_EMULATOR):
# a private Wine prefix (build/win32-wine, made on first use), no debug chatter, no dialogs, and
# a German UTF-8 locale, under which Wine's ANSI and OEM code pages are 1252 and 850.
# The program's exit status passes through.
# Usage: tools/win32/wine-run.sh PROGRAM [ARGS...]
#        tools/win32/wine-run.sh --stop      ends this prefix's Wine server (after a test run)
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGS...] | --stop" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build

export WINEPREFIX=$build/win32-wine WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer prompts, no menu entries or file associations on the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY LANGUAGE
# Debian's wineserver script prepends -p0; the binary itself takes the last -p.
server=/usr/lib/wine/wineserver64
[ -x "$server" ] || server=wineserver

if [ "$1" = --stop ]; then
  "$server" -k 2>/dev/null || true
  exit 0
fi

# Only standard input, output and error pass to Wine: its long-lived processes would inherit
# any other descriptor, and one that is a caller's pipe would hold that capture open.
# (255 is bash's own, closed on exec.)
for fd in "/proc/$$/fd"/*; do
  fd=${fd##*/}
  case $fd in 0|1|2|255) ;; *) eval "exec $fd>&-" 2>/dev/null || true ;; esac
done

# The locale is Wine's only source for the code pages. Where the system has not generated
# de_DE.UTF-8, a private copy under build/ serves through LOCPATH.
locale_dir=$build/win32-locale
have_locale() {
  [ -f "$locale_dir/de_DE.UTF-8/LC_CTYPE" ] || locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'
}

# Under a lock, so that parallel runs (ctest -j) wait for the first: the locale and the prefix
# are made once, and the Wine server is kept running between runs (a run then takes about
# 0.03 s instead of 0.5 s). The system processes it serves (services, devices, desktop) live on
# after the program that happens to start them, holding that program's standard error - for a
# ctest capture, a pipe that then stays open until they end. So whenever a new server starts,
# they are started at once by a run that holds only /dev/null. Nothing Wine starts here may
# keep the lock's descriptor either (9>&-), or the lock with it.
mkdir -p "$build"
exec 9>"$build/win32-wine.lock"
flock 9
if ! have_locale; then
  mkdir -p "$locale_dir"
  # localedef reports the locale source's warnings with status 1 and still writes the locale.
  localedef -i de_DE -f UTF-8 "$locale_dir/de_DE.UTF-8" >/dev/null 2>&1 9>&- || true
  [ -f "$locale_dir/de_DE.UTF-8/LC_CTYPE" ] ||
    { echo "wine-run: cannot build the de_DE.UTF-8 locale (is the package locales installed?)" >&2; exit 125; }
fi
[ -f "$locale_dir/de_DE.UTF-8/LC_CTYPE" ] && export LOCPATH=$locale_dir
# Set for Wine only: bash would complain about a locale it cannot load yet.
de=(env LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8)
if [ ! -f "$WINEPREFIX/.kandorex-ready" ]; then
  "${de[@]}" wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
  "$server" -w 9>&-  # its server writes the registry as it ends
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run: wineboot could not make $WINEPREFIX" >&2; exit 125; }
  touch "$WINEPREFIX/.kandorex-ready"
fi
# Status 2: a server already runs for this prefix, and so do its system processes.
if "$server" -p60 </dev/null >/dev/null 2>&1 9>&-; then
  "${de[@]}" wine wineboot </dev/null >/dev/null 2>&1 9>&- || true
fi
exec 9>&-

exec "${de[@]}" wine "$@"
