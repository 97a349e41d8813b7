#!/usr/bin/env bash
# The fuzz lane: replays each target's seed corpus (tests/fuzz/corpus/TARGET: seeds and every
# input that ever found a fault), then fuzzes it for KANDOREX_FUZZ_SECONDS (default 30) under
# the address and undefined-behaviour sanitizers. Each target gets the input length it needs;
# the zip and script targets a dictionary of their words (tests/fuzz/*.dict). A finding (crash, sanitizer report, broken
# property, input slower than 10 s, memory beyond 2 GB) fails the run and leaves the input in
# build/fuzz-findings/TARGET/. Inputs that reached new code stay in build/fuzz-corpus/TARGET
# for the next run (not part of the repository).
# Usage: tools/fuzz.sh BUILD_DIR [TARGET...]   (BUILD_DIR configured with -DKANDOREX_FUZZ=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(masks description command_line zip script_library string_list)
seconds=${KANDOREX_FUZZ_SECONDS:-30}

cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}" >&2
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
summary=()
for t in "${targets[@]}"; do
  seeds=$here/tests/fuzz/corpus/$t
  corpus=$here/build/fuzz-corpus/$t
  findings=$here/build/fuzz-findings/$t
  log=$build/fuzz-$t.log
  mkdir -p "$corpus" "$findings"
  echo "fuzz: $t: replaying $(find "$seeds" -type f | wc -l) inputs, then fuzzing $seconds s" >&2
  flags=(-artifact_prefix="$findings/" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1
         -print_final_stats=1)
  # The longest input each target reads, and the words of its format. libFuzzer's length cap
  # otherwise starts at the longest seed and grows slowly: script call sequences and archives
  # stayed a few records long. Those two take inputs of thousands of bytes at once.
  case $t in
    masks | command_line) flags+=(-max_len=1024) ;;
    description | string_list) flags+=(-max_len=4096) ;;
    zip) flags+=(-max_len=16384 -len_control=0 -dict="$here/tests/fuzz/zip.dict") ;;
    script_library) flags+=(-max_len=8192 -len_control=0 -dict="$here/tests/fuzz/script_library.dict") ;;
  esac
  if ! "$build/tests/fuzz/fuzz_$t" "${flags[@]}" -runs=0 "$seeds" > "$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: $t: a corpus input fails (log: $log)" >&2
    status=1
    summary+=("$t: corpus replay FAILED")
    continue
  fi
  if "$build/tests/fuzz/fuzz_$t" "${flags[@]}" -max_total_time="$seconds" "$corpus" "$seeds" >> "$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    summary+=("$t: ${runs:-?} executions in $seconds s, no finding")
  else
    tail -n 60 "$log" >&2
    echo "fuzz: $t: FINDING, input kept in $findings (log: $log)" >&2
    status=1
    summary+=("$t: FINDING in $findings")
  fi
done
printf 'fuzz: %s\n' "${summary[@]}" >&2
exit $status
