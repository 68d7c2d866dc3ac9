#!/bin/sh
# COMPILE and UPDATE on a large board against the least a scan must do.
#
#   sh bench/compile_bench.sh [BUILD_DIR]
#
# Builds a board of 40 areas x 2,500 messages (100,000 message files) and
# 2,500 users, once with the message files named "12.MSG" and once "12.msg"
# (as tossers write them), and times, median of 5, interleaved run by run:
#
# - the single-thread floor (bench/floor_scan.c: the same listing and
#   open/read 187 bytes/close per message, nothing else) against COMPILE on
#   one thread (VL3_SCAN_THREADS=1), on 2 cores (taskset -c 0,1) and on 8
#   cores (taskset -c 0-7, where the machine has them); on a terminal
#   (script -qc) too;
# - with the file data evicted before every run (bench/evict.c:
#   posix_fadvise(POSIX_FADV_DONTNEED) per file): the floor against COMPILE
#   on 2 cores (lower-case board only);
# - UPDATE with no new messages against its own floor
#   (bench/floor_update.c: the listings, reading the data index, writing
#   both index files as UPDATE does), one thread and 2 cores;
# - how much processor time the cores of those rows give at once, before
#   and after (bench/cores.c), as the parallel rows depend on it;
# - the peak memory of COMPILE, on this board and at the index format's
#   ceiling (99 areas x 5,050 messages, 32,767 users; BENCH_CEILING=0
#   leaves that board out: it takes 2 GB of disk and a minute).
#
# Every floor runs on one core (taskset -c 0).  BENCH_ONE, BENCH_TWO and
# BENCH_EIGHT name other cores (taskset lists: BENCH_ONE=4 BENCH_TWO=4,5
# BENCH_EIGHT= runs beside other work on cores 0-3); an empty BENCH_TWO or
# BENCH_EIGHT leaves its rows out.
# Exit status 1 when a target is missed.
set -eu

BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD=$(pwd)/$BUILD ;; esac
VL3=$BUILD/vl3
HERE=$(cd "$(dirname "$0")" && pwd)
AREAS=${BENCH_AREAS:-40}
MSGS=${BENCH_MSGS:-2500}
USERS=${BENCH_USERS:-2500}
ROUNDS=${BENCH_ROUNDS:-5}
CEILING=${BENCH_CEILING:-1}

[ -x "$VL3" ] || { echo "compile_bench: no $VL3 (build first)" >&2; exit 2; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl3bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
CC=${CC:-cc}
for tool in compile_makeboard floor_scan floor_update evict timeit compile_peakmem cores; do
  $CC -O2 -o "$WORK/$tool" "$HERE/$tool.c"
done
T=$WORK/timeit

CPUS=$(nproc 2>/dev/null || echo 1)
TTY=yes
command -v script >/dev/null 2>&1 || TTY=
ONE="taskset -c ${BENCH_ONE:-0}"
TWO="taskset -c ${BENCH_TWO-0,1}"
EIGHT="taskset -c ${BENCH_EIGHT-0-7}"
[ "$CPUS" -ge 2 ] && [ -n "${BENCH_TWO-0,1}" ] || TWO=
[ "$CPUS" -ge 8 ] && [ -n "${BENCH_EIGHT-0-7}" ] || EIGHT=

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
within() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { exit !(a <= b * t) }'; }

# verdict runs in a command substitution: a miss is kept in a file.
verdict() {
  if within "$1" "$2" "$3"; then echo "ok"; else : >"$WORK/missed"; echo "MISSED"; fi
}
# row LABEL FILE FLOOR_FILE TARGET FLOOR_NAME
row() {
  v=$(median <"$WORK/$2"); f=$(median <"$WORK/$3")
  printf '   %-44s %8s ms, %s %s ms, %s x (target %s x): %s\n' "$1" "$(ms "$v")" "$5" "$(ms "$f")" \
    "$(ratio "$v" "$f")" "$4" "$(verdict "$v" "$f" "$4")"
}
peak_of() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }'
  else
    "$WORK/compile_peakmem" "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }'
  fi
}

run_variant() {
  variant=$1
  root=$WORK/$variant
  mkdir -p "$root"
  lower=
  [ "$variant" = lower-case ] && lower=lower
  "$WORK/compile_makeboard" "$root" "$AREAS" "$MSGS" "$USERS" $lower
  opus=$root/OPUS
  cd "$opus"
  export VL3_DRIVE_C="$root"
  floor="$WORK/floor_scan $opus $AREAS $lower"
  # Warm the caches.
  $T $floor >/dev/null
  $T "$VL3" COMPILE >/dev/null

  for f in f c1 c2 c8 ft ct; do : >"$WORK/$f"; done
  i=0
  while [ $i -lt "$ROUNDS" ]; do
    $T $ONE $floor >>"$WORK/f"
    $T env VL3_SCAN_THREADS=1 $ONE "$VL3" COMPILE >>"$WORK/c1"
    [ -n "$TWO" ] && $T $TWO "$VL3" COMPILE >>"$WORK/c2"
    [ -n "$EIGHT" ] && $T $EIGHT "$VL3" COMPILE >>"$WORK/c8"
    if [ -n "$TTY" ]; then
      $T script -qc "$ONE $floor" /dev/null >>"$WORK/ft"
      $T script -qc "$VL3 COMPILE" /dev/null >>"$WORK/ct"
    fi
    i=$((i + 1))
  done

  echo "== $variant message file names, $AREAS areas x $MSGS messages, $USERS users (median of $ROUNDS)"
  row "COMPILE, one thread, output to a file:" c1 f 1.25 floor
  if [ -n "$TWO" ]; then row "COMPILE, 2 cores:" c2 f 0.5 floor; else echo "   COMPILE, 2 cores: skipped ($CPUS processor)"; fi
  if [ -n "$EIGHT" ]; then row "COMPILE, 8 cores:" c8 f 0.2 floor; else echo "   COMPILE, 8 cores: skipped ($CPUS processors)"; fi
  if [ -n "$TTY" ]; then
    row "COMPILE on a terminal, every core:" ct ft 1.5 "floor on a terminal"
  else
    echo "   COMPILE on a terminal: skipped (no script command)"
  fi

  if [ "$variant" = lower-case ]; then
    : >"$WORK/fc"; : >"$WORK/cc"
    i=0
    while [ $i -lt "$ROUNDS" ]; do
      "$WORK/evict" "$root" 2>/dev/null
      $T $ONE $floor >>"$WORK/fc"
      "$WORK/evict" "$root" 2>/dev/null
      $T ${TWO:-$ONE} "$VL3" COMPILE >>"$WORK/cc"
      i=$((i + 1))
    done
    row "COMPILE, file data evicted, 2 cores:" cc fc 0.35 "floor evicted"

    "$VL3" COMPILE >/dev/null
    : >"$WORK/fu"; : >"$WORK/u1"; : >"$WORK/u2"
    i=0
    while [ $i -lt "$ROUNDS" ]; do
      $T $ONE "$WORK/floor_update" "$opus" "$AREAS" >>"$WORK/fu"
      $T env VL3_SCAN_THREADS=1 $ONE "$VL3" UPDATE >>"$WORK/u1"
      [ -n "$TWO" ] && $T $TWO "$VL3" UPDATE >>"$WORK/u2"
      i=$((i + 1))
    done
    row "UPDATE, no new messages, one thread:" u1 fu 1.1 "its floor"
    if [ -n "$TWO" ]; then row "UPDATE, no new messages, 2 cores:" u2 fu 0.7 "its floor"; fi

    peak=$(peak_of ${TWO:-$ONE} "$VL3" COMPILE)
    echo "   COMPILE peak memory, 2 cores:                $peak KB (target < 16384 KB): $(verdict "$peak" 16383 1)"
  fi
  cd "$WORK"
  rm -rf "$root"
}

run_ceiling() {
  root=$WORK/ceiling
  mkdir -p "$root"
  # Users beyond the first 32,000 get no mail: 32,767 mail records and 99
  # area records would not fit the data index.
  "$WORK/compile_makeboard" "$root" 99 5050 32767 lower to=32000
  cd "$root/OPUS"
  export VL3_DRIVE_C="$root"
  "$VL3" COMPILE >/dev/null
  p1=$(peak_of env VL3_SCAN_THREADS=1 "$VL3" COMPILE)
  p2=$(peak_of ${TWO:-$ONE} "$VL3" COMPILE)
  pa=$(peak_of "$VL3" COMPILE)
  echo "== the index format's ceiling: 99 areas x 5,050 messages, 32,767 users"
  echo "   COMPILE peak memory, one thread:             $p1 KB (target <= 12288 KB): $(verdict "$p1" 12288 1)"
  echo "   COMPILE peak memory, 2 cores:                $p2 KB (target <= 12288 KB): $(verdict "$p2" 12288 1)"
  echo "   COMPILE peak memory, every core ($CPUS):       $pa KB (target <= 12288 KB): $(verdict "$pa" 12288 1)"
  cd "$WORK"
  rm -rf "$root"
}

# What the cores of the parallel rows give at once, before and after the
# runs: a host that is busy or shares its processors between them gives
# less than a core each, and the parallel rows lose that much.
capacity() {
  line="== processor time the cores give at once (a fixed loop, against one core alone):"
  [ -n "$TWO" ] && line="$line 2 cores ${BENCH_TWO-0,1}: $("$WORK/cores" "${BENCH_TWO-0,1}") x"
  [ -n "$EIGHT" ] && line="$line; 8 cores ${BENCH_EIGHT-0-7}: $("$WORK/cores" "${BENCH_EIGHT-0-7}") x"
  echo "$line ($1)"
}
capacity before
run_variant exact-case
run_variant lower-case
capacity after
[ "$CEILING" = 0 ] || run_ceiling
[ ! -e "$WORK/missed" ]
