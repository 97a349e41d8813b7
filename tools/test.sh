#!/usr/bin/env bash
# Builds Kandorex with its tests (installing what is missing) and runs every lane:
#   linux     the suite as a release build (build/release)
#   sanitize  the same suite built with clang under the address and undefined-behaviour
#             sanitizers (build/sanitize; the fuzz targets share this configure and its objects)
#   tsan      the scanner and end-to-end suites built with clang under the thread sanitizer
#             (build/tsan): the walk's read-ahead workers run in them, and any report fails
#   fuzz      each fuzz target replays its corpus, then fuzzes (tools/fuzz.sh)
#   package   builds the Debian package and checks it (tools/test-package.sh)
#   windows   cross-built with mingw-w64, run under Wine, with the zip for users (tools/test-win32.sh)
# KANDOREX_LANES picks lanes (e.g. "linux" or "sanitize fuzz"); KANDOREX_SANITIZE=1 is
# KANDOREX_LANES=sanitize. KANDOREX_FUZZ_SECONDS sets the fuzzing time per target (30).
# Arguments go to the ctest of the linux and sanitize lanes. Every lane runs even when an
# earlier one failed; the exit status is 0 only when all passed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
unset KANDOREX_TARGET  # every target: the suites run the program
lanes=${KANDOREX_LANES:-linux sanitize tsan fuzz package windows}
[ "${KANDOREX_SANITIZE:-0}" = 1 ] && lanes=sanitize
wants() { [[ " $lanes " == *" $1 "* ]]; }

# The sanitizer and fuzz lanes need clang and its sanitizer and fuzzer runtimes; a lane that
# cannot get them fails (it never skips quietly).
if wants sanitize || wants tsan || wants fuzz; then
  # shellcheck source=apt-install.sh
  . "$here/tools/apt-install.sh"
  apt_install test clang libclang-rt-dev
fi

status=0
times=()
lane() {  # NAME COMMAND...: runs one lane, notes its time and result
  local name=$1 t=$SECONDS result=passed
  shift
  echo "test: == $name" >&2
  "$@" || { result=FAILED; status=1; }
  times+=("$name $result in $((SECONDS - t)) s")
}
# The project's own code builds without a warning in every lane (the Windows lane sets the
# same in tools/test-win32.sh).
strict=-DKANDOREX_WARNINGS_AS_ERRORS=ON
linux_lane() {
  "$here/tools/setup.sh" "$here/build/release" "$strict" &&
    (cd "$here/build/release" && ctest --output-on-failure -j2 "$@")
}
sanitize_lane() {
  CC=clang CXX=clang++ "$here/tools/setup.sh" "$here/build/sanitize" "$strict" \
    -DKANDOREX_SANITIZE=ON -DKANDOREX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    (cd "$here/build/sanitize" && ctest --output-on-failure -j2 "$@")
}
tsan_lane() {
  # shellcheck source=cmake-build.sh
  . "$here/tools/cmake-build.sh"
  "$here/tools/linux-deps.sh" &&
    CC=clang CXX=clang++ configure_and_build --target test_scan --target test_e2e "$here/build/tsan" "$strict" \
      -DKANDOREX_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    (cd "$here/build/tsan" && TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
      ctest --output-on-failure -j2 -R '^(FolderReadAhead|DirScan|Lister)' "$@")
}
fuzz_lane() {
  if [ ! -f "$here/build/sanitize/build.ninja" ]; then
    KANDOREX_TARGET=kandorex CC=clang CXX=clang++ "$here/tools/setup.sh" "$here/build/sanitize" "$strict" \
      -DKANDOREX_SANITIZE=ON -DKANDOREX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo || return 1
  fi
  "$here/tools/fuzz.sh" "$here/build/sanitize"
}

wants linux && lane linux linux_lane "$@"
wants sanitize && lane sanitize sanitize_lane "$@"
wants tsan && lane tsan tsan_lane "$@"
wants fuzz && lane fuzz fuzz_lane
wants package && lane package "$here/tools/test-package.sh"
wants windows && lane windows "$here/tools/test-win32.sh"
printf 'test: %s\n' "${times[@]}" >&2
exit $status
