#!/usr/bin/env bash
# Whole-run benchmarks of the lister and its directory scanner against find-like tools.
#
# Usage: bench/run_benchmarks.sh [SECTIONS...]      e.g. "a b", "ab", "e" (default: a b c d f)
#   a  walk:          scan_driver vs bfs, find, fd, walk_limit (match '*.txt')
#   b  lister match:  kandorex TREE '*.txt' /r /q vs the same peers
#   c  lister full:   kandorex '*' /r /q /g /d vs bfs -printf and walk_limit (path + size)
#   d  sorting:       kandorex /fs vs kandorex | sort -f
#   e  memory:        max RSS of kandorex over a 1,000,000-file tree vs the size of its list
#   f  fuzzy masks:   (datei.txt), (datei.txt:c), (datei.txt:2) vs the wildcard '*.txt'
#   g  checksums:     kandorex '*' /r /q /h /c vs walk_limit -c (CRC-32 of every file)
#   h  script hooks:  an OnFile hook (size > 1000) vs no script, bfs -size +1000c and the lister's
#                     own /g /d walk (same stat); a path-only OnFile hook; an OnSort hook vs /fs
#   i  script library: os.path.list(TREE/*.txt, true) vs bfs | sort -f; table.loadstrings +
#                     savestrings of a 100 MB list vs cp and stock Lua copying the lines; zip
#                     add/extract of 10,000 small files vs zip -q -r / unzip -q (scripts run by
#                     the lister over an empty folder)
#   j  Windows build: kandorex.exe under Wine (names, full listing) vs the Linux build, and
#                     ('*.txt' /r /q /h; '*' /r /q /h /g) vs walk_limit_win32 (FindFirstFileExW),
#                     pinned (j) and on every core (j2)
#   k  start-up:      listing a one-file folder vs find; an empty script vs lua5.3 -e ''
#   l  read-ahead:    cold (page cache dropped before each run; root) and warm, unpinned (the
#                     lister's workers, bfs, find and fd with their own threads) and pinned:
#                     '*.txt' /r /q /h and '*' /r /q /h /c vs bfs, find, fd and walk_limit (-c);
#                     medians. BASELINE names an earlier build of the lister to compare with.
#
# Environment: TREE (/tmp/kx-bench-tree, 200,000 files), TREE1M (/tmp/kx-bench-tree-1m),
#   BUILD (build/bench), CPU (core to pin to, 1), WARMUP (2), RUNS (hyperfine's default when
#   unset), COLD_RUNS (5), BENCH_TZ (Europe/Berlin), BASELINE (section l).
# Results: bench/out/<section>.md and .json (hyperfine), bench/out/summary.txt.
# Timings are warm-cache wall times on one core; the line counts show what each tool printed.
# The lister skips hidden entries (and hidden folders' subtrees) unless /h, while the peers
# list everything: the "/h" rows do the same work as the peers. sort -f runs in the caller's
# locale (byte order with case folding under C.UTF-8), a cheaper order than the lister's
# locale-aware collation.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
bench_dir=bench  # tree generator and the physical-limit walker
tree=${TREE:-/tmp/kx-bench-tree}
tree1m=${TREE1M:-/tmp/kx-bench-tree-1m}
build=${BUILD:-build/bench}
cpu=${CPU:-1}
warmup=${WARMUP:-2}
tz=${BENCH_TZ:-Europe/Berlin}
out=bench/out
mkdir -p "$out"

# ---------------------------------------------------------------- sections
sections=()
for arg in "${@:-abcdfghijkl}"; do
  for ((i = 0; i < ${#arg}; i++)); do
    s=${arg:i:1}
    case $s in
      [abcdefghijkl]) sections+=("$s") ;;
      [[:space:],]) ;;
      *) echo "run_benchmarks: unknown section '$s' (known: a b c d e f g h i j k l)" >&2; exit 2 ;;
    esac
  done
done
wants() { [[ " ${sections[*]} " == *" $1 "* ]]; }

# ---------------------------------------------------------------- packages
# command or file -> Debian package; what is missing is installed by tools/apt-install.sh
declare -A need=([hyperfine]=hyperfine [bfs]=bfs [fdfind]=fd-find [/usr/bin/time]=time
  [taskset]=util-linux [python3]=python3 [cmake]=cmake [ninja]=ninja-build [g++]=g++ [gcc]=gcc
  [pkg-config]=pkg-config [zip]=zip [unzip]=unzip [lua5.3]=lua5.3)
missing=()
for c in "${!need[@]}"; do
  if [[ $c == /* ]]; then [ -x "$c" ] || missing+=("${need[$c]}")
  else command -v "$c" >/dev/null || missing+=("${need[$c]}"); fi
done
# shellcheck source=../tools/apt-install.sh
. tools/apt-install.sh
apt_install run_benchmarks "${missing[@]}" libpcre2-dev libicu-dev zlib1g-dev libdeflate-dev liblua5.3-dev \
  libbenchmark-dev

# ---------------------------------------------------------------- build
tools/linux-deps.sh  # the static libzip
# shellcheck source=../tools/cmake-build.sh
. tools/cmake-build.sh
configure_and_build --target kandorex --target scan_driver "$build" -DCMAKE_BUILD_TYPE=Release \
  -DKANDOREX_BENCH=ON -DKANDOREX_TESTS=OFF
gcc -O2 -o "$build/walk_limit" "$bench_dir/walk_limit.c" -lz
kx=$repo/$build/kandorex
drv=$repo/$build/bench/scan_driver
wl=$repo/$build/walk_limit

if wants a || wants b || wants c || wants d || wants f || wants g || wants h || wants i || wants j || wants l; then
  bash "$bench_dir/mktree.sh" "$tree" 200000
fi
if wants e; then
  bash "$bench_dir/mktree.sh" "$tree1m" 1000000
fi

# ---------------------------------------------------------------- timing
# group SECTION TITLE NAME CMD [NAME CMD]...: one hyperfine run over all commands of a group.
# Each command first runs once untimed; its line count goes into the summary, so a tool
# that prints a different set of entries is visible next to its time. GROUP_PIN=0 runs on
# every core, GROUP_PREPARE runs before each timed run, GROUP_WARMUP overrides WARMUP.
group() {
  local sec=$1 title=$2
  shift 2
  local args=() name cmd
  : >"$out/$sec.lines"
  echo "== $sec: $title" >&2
  cut -d' ' -f1 /proc/loadavg >"$out/$sec.load"
  while [ $# -gt 0 ]; do
    name=$1 cmd=$2
    shift 2
    printf '%s\t%s\n' "$name" "$(sh -c "$cmd" | wc -l)" >>"$out/$sec.lines"
    args+=(-n "$name" "$cmd")
  done
  local runs=() pin=(taskset -c "$cpu")
  [ -n "${RUNS:-}" ] && runs=(--runs "$RUNS")
  [ "${GROUP_PIN:-1}" = 1 ] || pin=()
  [ -z "${GROUP_PREPARE:-}" ] || runs+=(--prepare "$GROUP_PREPARE")
  "${pin[@]}" hyperfine --warmup "${GROUP_WARMUP:-$warmup}" "${runs[@]}" --output=null --style=basic \
    --export-markdown "$out/$sec.md" --export-json "$out/$sec.json" "${args[@]}"
  cut -d' ' -f1 /proc/loadavg >>"$out/$sec.load"
}

q() { printf '%q' "$1"; }  # quote a path for the command lines
T=$(q "$tree")
Z="TZ=$tz"

if wants a; then
  group a "walk: scanner alone, '*.txt'" \
    scan_driver "$(q "$drv") $T '*.txt'" \
    bfs "bfs $T -name '*.txt'" \
    find "find $T -name '*.txt'" \
    fd "fdfind -u -j1 --glob '*.txt' $T" \
    walk_limit "$(q "$wl") -m '*.txt' $T"
fi

if wants b; then
  group b "lister match: '*.txt' /r /q" \
    kandorex "$(q "$kx") $T '*.txt' /r /q" \
    "kandorex /h" "$(q "$kx") $T '*.txt' /r /q /h" \
    bfs "bfs $T -name '*.txt'" \
    find "find $T -name '*.txt'" \
    fd "fdfind -u -j1 --glob '*.txt' $T" \
    walk_limit "$(q "$wl") -m '*.txt' $T"
fi

if wants c; then
  group c "lister full: '*' /r /q /g /d" \
    kandorex "$Z $(q "$kx") $T '*' /r /q /g /d" \
    "kandorex (TZ unset)" "unset TZ; $(q "$kx") $T '*' /r /q /g /d" \
    "kandorex /h" "$Z $(q "$kx") $T '*' /r /q /g /d /h" \
    bfs "$Z bfs $T -printf '%p %s %TY-%Tm-%Td %TH:%TM\n'" \
    walk_limit "$Z $(q "$wl") $T"
fi

if wants d; then
  group d "sorting: /fs vs | sort -f" \
    "kandorex /fs" "$Z $(q "$kx") $T '*' /r /q /g /fs" \
    "kandorex | sort -f" "$Z $(q "$kx") $T '*' /r /q /g | sort -f"
fi

if wants f; then
  group f "fuzzy masks vs wildcard" \
    "wildcard *.txt" "$(q "$kx") $T '*.txt' /r /q" \
    "(datei.txt)" "$(q "$kx") $T '(datei.txt)' /r /q" \
    "(datei.txt:c)" "$(q "$kx") $T '(datei.txt:c)' /r /q" \
    "(datei.txt:2)" "$(q "$kx") $T '(datei.txt:2)' /r /q"
fi

if wants g; then
  group g "checksums: '*' /r /q /h /c" \
    "kandorex /c" "$(q "$kx") $T '*' /r /q /h /c" \
    walk_limit "$(q "$wl") -c $T" \
    "kandorex (names)" "$(q "$kx") $T '*' /r /q /h" \
    "kandorex (full)" "$Z $(q "$kx") $T '*' /r /q /h /g /d"
fi

if wants h; then
  S=$repo/bench/scripts
  group h "script hooks" \
    "no script" "$(q "$kx") $T '*' /r /q /h" \
    "OnFile size>1000" "$(q "$kx") $T '*' /r /q /h /s$(q "$S/on_file_size.lua")" \
    "OnFile(path) #path>40" "$(q "$kx") $T '*' /r /q /h /s$(q "$S/on_file_path.lua")" \
    "bfs -size +1000c" "bfs $T -size +1000c" \
    "kandorex /g /d" "$Z $(q "$kx") $T '*' /r /q /h /g /d" \
    "/fs built-in" "$Z $(q "$kx") $T '*' /r /q /g /fs" \
    "/fs OnSort" "$Z $(q "$kx") $T '*' /r /q /g /fs /s$(q "$S/on_sort.lua")"
fi

if wants i; then
  S=$repo/bench/scripts
  work=${BENCH_WORK:-/tmp/kx-bench-lib}
  mkdir -p "$work/empty"
  # A 100 MB list of short lines (CR LF), and 10,000 small files in 100 folders.
  if [ ! -f "$work/list.txt" ]; then
    python3 -c "
import random
random.seed(1)
with open('$work/list.txt', 'w', newline='') as f:
    n = 0
    while n < 100 * 1024 * 1024:
        line = ''.join(random.choice('abcdefghijklmnopqrstuvwxyz ÄÖü') for _ in range(random.randint(5, 55)))
        f.write(line + '\r\n'); n += len(line.encode()) + 2"
  fi
  if [ ! -d "$work/src" ]; then
    for d in $(seq -w 0 99); do
      mkdir -p "$work/src/d$d"
      for f in $(seq -w 0 99); do head -c $((200 + 10#$f * 7)) /dev/urandom | base64 >"$work/src/d$d/f$f.txt"; done
    done
  fi
  W=$(q "$work")
  run="$(q "$kx") $W/empty x /q /s"
  (cd "$work/src" && zip -q -r "$work/ref.zip" .)
  group i "script library" \
    "os.path.list" "KX_TREE=$T $run$(q "$S/list_txt.lua")" \
    "bfs | sort -f" "bfs $T -name '*.txt' | sort -f" \
    "load+save 100 MB" "KX_IN=$W/list.txt KX_OUT=$W/copy.txt $run$(q "$S/strings_copy.lua")" \
    "cp 100 MB" "cp $W/list.txt $W/copy.txt" \
    "lua5.3 lines 100 MB" "KX_IN=$W/list.txt KX_OUT=$W/copy.txt lua5.3 $(q "$S/lines_copy_stock.lua")" \
    "zip add 10000" "rm -f $W/kx.zip; KX_SRC=$W/src KX_ZIP=$W/kx.zip $run$(q "$S/zip_add.lua")" \
    "zip -q -r" "rm -f $W/zip.zip; cd $W/src && zip -q -r $W/zip.zip ." \
    "zip extract 10000" "rm -rf $W/x1; KX_ZIP=$W/ref.zip KX_DEST=$W/x1 $run$(q "$S/zip_extract.lua")" \
    "unzip -q" "rm -rf $W/x2; unzip -q $W/ref.zip -d $W/x2"
fi

if wants j; then
  # The lane's own build of the program (third-party libraries from tools/win32/deps.sh).
  tools/win32/deps.sh >&2
  wbuild=$repo/build/win32
  configure_and_build --windows --target kandorex "$wbuild"
  # The Windows walk limit: FindFirstFileExW alone, path and size of every (matching) file.
  x86_64-w64-mingw32-gcc -O2 -municode -o "$wbuild/walk_limit_win32.exe" "$bench_dir/walk_limit_win32.c"
  run="$(q "$repo/tools/win32/wine-run.sh")"
  W="$run $(q "$wbuild/kandorex.exe")"
  WL="$run $(q "$wbuild/walk_limit_win32.exe")"
  WT="'Z:${tree//\//\\}'"
  group j "Windows build under Wine" \
    "linux names" "$(q "$kx") $T '*' /r /q /h" \
    "wine names" "$W $WT '*' /r /q /h" \
    "linux full" "$Z $(q "$kx") $T '*' /r /q /h /g /d" \
    "wine full" "$W $WT '*' /r /q /h /g /d" \
    "wine *.txt" "$W $WT '*.txt' /r /q /h" \
    "walk_limit_win32 .txt" "$WL $WT .txt" \
    "wine * /g" "$W $WT '*' /r /q /h /g" \
    "walk_limit_win32" "$WL $WT"
  # The same on every core: the read-ahead workers (and Wine's server) on both.
  tools/win32/wine-run.sh --stop
  GROUP_PIN=0 group j2 "Windows build under Wine, every core" \
    "wine *.txt" "$W $WT '*.txt' /r /q /h" \
    "walk_limit_win32 .txt" "$WL $WT .txt" \
    "wine * /g" "$W $WT '*' /r /q /h /g" \
    "walk_limit_win32" "$WL $WT"
  tools/win32/wine-run.sh --stop
fi

if wants k; then
  # What a start costs: the libraries mapped and relocated, the runtime set up. Many short runs,
  # so the means are not lost in hyperfine's own noise.
  work=${TMPDIR:-/tmp}/kx-bench-startup
  mkdir -p "$work/one"
  echo hallo >"$work/one/eins.txt"
  : >"$work/empty.lua"
  W=$(q "$work")
  group k "start-up" \
    "find one file" "find $W/one" \
    "kandorex one file" "$(q "$kx") $W/one '*' /q" \
    "lua5.3 -e ''" "lua5.3 -e ''" \
    "kandorex empty.lua" "$(q "$kx") $W/one '*' /q /s$W/empty.lua"
fi

if wants l; then
  # Cold: every run finds nothing of the tree in the page cache.
  [ -w /proc/sys/vm/drop_caches ] || { echo "run_benchmarks: section l drops the page cache: run as root" >&2; exit 1; }
  drop='sync; echo 3 > /proc/sys/vm/drop_caches'
  base=()
  [ -z "${BASELINE:-}" ] || base=(1)
  B=$(q "${BASELINE:-}")
  names=(kandorex "$(q "$kx") $T '*.txt' /r /q /h" bfs "bfs $T -name '*.txt'" find "find $T -name '*.txt'"
    fd "fdfind -u --glob '*.txt' $T" walk_limit "$(q "$wl") -m '*.txt' $T")
  [ -z "${base[*]}" ] || names+=(baseline "$B $T '*.txt' /r /q /h")
  crcs=("kandorex /c" "$(q "$kx") $T '*' /r /q /h /c" "walk_limit -c" "$(q "$wl") -c $T")
  [ -z "${base[*]}" ] || crcs+=("baseline /c" "$B $T '*' /r /q /h /c")
  GROUP_PIN=0 GROUP_WARMUP=0 GROUP_PREPARE=$drop RUNS=${COLD_RUNS:-5} \
    group l1 "read-ahead: cold name walk '*.txt' /r /q /h, every core" "${names[@]}"
  GROUP_PIN=0 GROUP_WARMUP=0 GROUP_PREPARE=$drop RUNS=${COLD_RUNS:-5} \
    group l2 "read-ahead: cold checksums '*' /r /q /h /c, every core" "${crcs[@]}"
  GROUP_PIN=0 group l3 "read-ahead: warm, every core" "${names[@]}" "${crcs[@]}"
  pinned=(kandorex "$(q "$kx") $T '*.txt' /r /q /h" "kandorex /c" "$(q "$kx") $T '*' /r /q /h /c")
  [ -z "${base[*]}" ] || pinned+=(baseline "$B $T '*.txt' /r /q /h" "baseline /c" "$B $T '*' /r /q /h /c")
  group l4 "read-ahead: warm, pinned to one core (the walk alone)" "${pinned[@]}"
fi

# ---------------------------------------------------------------- memory
if wants e; then
  echo "== e: memory over $tree1m" >&2
  list=${TMPDIR:-/tmp}/kx-bench-list.out
  : >"$out/e.tsv"
  "$wl" "$tree1m" >/dev/null  # warm the cache: names and inodes
  for opt in "/d" "/d /fs"; do
    # shellcheck disable=SC2086  # the options split on purpose
    TZ=$tz taskset -c "$cpu" /usr/bin/time -v -o "$out/e.time" "$kx" "$tree1m" '*' /r /q /g $opt >"$list"
    rss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$out/e.time")
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$out/e.time")
    bytes=$(stat -c %s "$list")
    lines=$(wc -l <"$list")
    printf '%s\t%s\t%s\t%s\t%s\n' "/r /q /g $opt" "$rss" "$bytes" "$lines" "$wall" >>"$out/e.tsv"
  done
  rm -f "$list" "$out/e.time"
fi

# ---------------------------------------------------------------- summary
rev=$(git describe --always --dirty 2>/dev/null || echo unknown)
python3 - "$out" "$rev" "${sections[@]}" <<'EOF' | tee "$out/summary.txt"
import json, os, sys
out, rev, secs = sys.argv[1], sys.argv[2], sys.argv[3:]
# Reference commands per section: each mean is divided by theirs.
refs = {'a': ['bfs', 'walk_limit'], 'b': ['bfs', 'walk_limit'], 'c': ['bfs', 'walk_limit'],
        'd': ['kandorex | sort -f'], 'f': ['wildcard *.txt'], 'g': ['walk_limit'], 'h': ['no script', 'bfs -size +1000c', '/fs built-in'],
        'i': ['bfs | sort -f', 'cp 100 MB', 'lua5.3 lines 100 MB', 'zip -q -r', 'unzip -q'], 'j': ['linux names', 'linux full', 'walk_limit_win32 .txt', 'walk_limit_win32'],
        'j2': ['walk_limit_win32 .txt', 'walk_limit_win32'],
        'k': ['find one file', "lua5.3 -e ''"],
        'l1': ['bfs', 'fd', 'find', 'baseline'], 'l2': ['walk_limit -c', 'baseline /c'],
        'l3': ['bfs', 'fd', 'walk_limit -c', 'baseline', 'baseline /c'], 'l4': ['baseline', 'baseline /c']}
print(f'source {rev}; warm cache, pinned to one core (section l: as its titles say); wall mean ± σ; user+sys = CPU time of the command and its children')
print('ratio = wall mean / reference wall mean (in brackets: the same for user+sys)')
secs = [x for s in secs for x in {'l': ['l1', 'l2', 'l3', 'l4'], 'j': ['j', 'j2']}.get(s, [s])]
for s in secs:
    if s == 'e':
        print('\n[e] memory (1,000,000-file tree)')
        print(f"  {'options':<16}{'max RSS':>12}{'list size':>13}{'entries':>10}{'RSS/list':>10}{'RSS/entry':>11}  wall")
        for line in open(os.path.join(out, 'e.tsv')):
            opt, rss, size, n, wall = line.rstrip('\n').split('\t')
            rss_b, size, n = int(rss) * 1024, int(size), int(n)
            print(f"  {opt:<16}{rss_b / 2**20:>9.1f} MiB{size / 2**20:>9.1f} MiB{n:>10}"
                  f"{rss_b / size:>9.2f}x{rss_b / max(n, 1):>9.0f} B  {wall}")
        continue
    res = json.load(open(os.path.join(out, s + '.json')))['results']
    lines = dict(l.rstrip('\n').split('\t') for l in open(os.path.join(out, s + '.lines')))
    load = open(os.path.join(out, s + '.load')).read().split()
    byname = {r['command']: r for r in res}
    rs = [r for r in refs[s] if r in byname]
    cpu = lambda r: r['user'] + r['system']
    print(f"\n[{s}] load average {load[0]} before, {load[-1]} after")
    if s.startswith('l'):  # medians: cold runs scatter
        print(f"  {'command':<22}{'median (s)':>11}{'min':>8}{'max':>8}{'lines':>9}" + ''.join(f"  {'/ ' + r:<14}" for r in rs))
        for r in res:
            ratios = ''.join(f"  {r['median'] / byname[x]['median']:>5.2f}x        " for x in rs)
            print(f"  {r['command']:<22}{r['median']:>11.3f}{r['min']:>8.3f}{r['max']:>8.3f}"
                  f"{lines.get(r['command'], '?'):>9}{ratios}")
        continue
    print(f"  {'command':<22}{'mean ± σ (s)':>17}{'user+sys':>10}{'lines':>9}" + ''.join(f"  {'/ ' + r:<18}" for r in rs))
    for r in res:
        ratios = ''.join(f"  {r['mean'] / byname[x]['mean']:>5.2f}x ({cpu(r) / cpu(byname[x]):.2f}x)    " for x in rs)
        print(f"  {r['command']:<22}{r['mean']:>8.3f} ± {r['stddev']:.3f}{cpu(r):>10.3f}"
              f"{lines.get(r['command'], '?'):>9}{ratios}")
EOF
