#!/usr/bin/env bash
# Runs ctest in a build folder of the Windows lane; a test that fails runs once more, and every
# test that needed a second run is named, whatever its result. Wine's own loader now and then
# ends a process whose test had passed ("Inconsistency detected by ld.so: dl-fini.c ...
# _dl_fini: Assertion ... failed!"), and a listing under Wine once ended early and passed when
# run again: an emulator's hiccup, not the program's. The Linux lanes never rerun.
# Usage: tools/win32/ctest-once-more.sh BUILD_DIR [ctest arguments...]
# Exit status: 0 when every test passed, at the first run or the second.
set -uo pipefail
build=$1
shift
say() { echo "test-win32: $*" >&2; }

failed_log=$build/Testing/Temporary/LastTestsFailed.log
rm -f "$failed_log"  # a list left by an earlier run must not be taken for this one's
status=0
ctest --test-dir "$build" --output-on-failure -j2 "$@" || status=$?
[ "$status" -ne 0 ] || exit 0
if [ ! -s "$failed_log" ]; then
  say "ctest failed (status $status) without naming a failed test"
  exit "$status"
fi
mapfile -t first < <(cut -d: -f2- "$failed_log")
say "${#first[@]} failed test(s) run once more: ${first[*]}"
status=0
# --rerun-failed takes the tests from the list above and ignores any selection in "$@".
ctest --test-dir "$build" --output-on-failure -j2 "$@" --rerun-failed || status=$?
again=()
[ "$status" -eq 0 ] || mapfile -t again < <(cut -d: -f2- "$failed_log" 2>/dev/null)
for t in "${first[@]}"; do
  verdict="passed at the second run"
  for a in "${again[@]}"; do [ "$a" != "$t" ] || verdict="FAILED again"; done
  say "rerun: $t: $verdict"
done
exit "$status"
