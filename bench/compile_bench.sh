#!/bin/sh
# SPDX-License-Identifier: MIT
# COMPILE and UPDATE on a large board against the least a scan must do, and
# against the fastest arrangement of the same system calls.
#
#   sh bench/compile_bench.sh [BUILD_DIR]
#
# See bench/README.md for what each row measures.  In short: a board of 40
# areas x 2,500 messages (100,000 message files) and 2,500 users, once with
# the message files named "12.MSG" and once "12.msg"; BENCH_ROUNDS (11)
# rounds, each running every program once in turn, warm; medians.  Rows:
#
# - COMPILE on one thread against the single-thread floor
#   (bench/floor_scan.c); on 2 and 8 cores against the reference
#   arrangement on as many (bench/pipelined_scan.c, with a serial consumer
#   as COMPILE's main thread), the floor's ratio beside; on a terminal;
# - with the file data evicted before every run: the floor against COMPILE
#   on 2 cores (lower-case board only);
# - UPDATE with no new messages against its floor (bench/floor_update.c),
#   one thread and 2 cores, with the reference arrangement
#   (bench/pipelined_update.c) beside;
# - a board of 40 empty areas: COMPILE on 2 cores against the floor;
# - peak memory on this board and at the index format's ceiling (99 areas
#   x 5,050 messages, 32,767 users; BENCH_CEILING=0 leaves that board out:
#   it takes 2 GB of disk and a minute);
# - what the cores of the parallel rows give at once, before and after.
#
# Every run records the blocks it read from the disk.  A round in which
# any run read some was not warm (this kind of machine pages out page cache
# left idle): it is left out of every row, and the bench says how many it
# left out.  Every floor runs on one core (taskset -c 0).  BENCH_ONE,
# BENCH_TWO and BENCH_EIGHT name other cores (taskset lists); an empty
# BENCH_TWO or BENCH_EIGHT leaves its rows out.
# Exit status 1 when a target is missed.
set -eu

BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD=$(pwd)/$BUILD ;; esac
VL3=$BUILD/vl3
HERE=$(cd "$(dirname "$0")" && pwd)
AREAS=${BENCH_AREAS:-40}
MSGS=${BENCH_MSGS:-2500}
USERS=${BENCH_USERS:-2500}
ROUNDS=${BENCH_ROUNDS:-11}
CEILING=${BENCH_CEILING:-1}

[ -x "$VL3" ] || { echo "compile_bench: no $VL3 (build first)" >&2; exit 2; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl3bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
CC=${CC:-cc}
for tool in compile_makeboard floor_scan floor_update evict timerun cores; do
  $CC -O2 -o "$WORK/$tool" "$HERE/$tool.c"
done
REF=yes
$CC -O2 -pthread -o "$WORK/pipelined_scan" "$HERE/pipelined_scan.c" -luring 2>/dev/null || REF=
$CC -O2 -pthread -o "$WORK/pipelined_update" "$HERE/pipelined_update.c"
[ -n "$REF" ] || echo "compile_bench: no liburing-dev: the reference rows are left out" >&2
T=$WORK/timerun

CPUS=$(nproc 2>/dev/null || echo 1)
TTY=yes
command -v script >/dev/null 2>&1 || TTY=
ONE="taskset -c ${BENCH_ONE:-0}"
TWO="taskset -c ${BENCH_TWO-0,1}"
EIGHT="taskset -c ${BENCH_EIGHT-0-7}"
[ "$CPUS" -ge 2 ] && [ -n "${BENCH_TWO-0,1}" ] || TWO=
[ "$CPUS" -ge 8 ] && [ -n "${BENCH_EIGHT-0-7}" ] || EIGHT=

ms() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
within() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { exit !(a <= b * t) }'; }

# verdict runs in a command substitution: a miss is kept in a file.
verdict() {
  if within "$1" "$2" "$3"; then echo "ok"; else : >"$WORK/missed"; echo "MISSED"; fi
}

# run FILE CMD...: one timed run, its "wall blocks peak" appended to FILE.
run() {
  f=$1
  shift
  $T "$@" >>"$WORK/$f" || { echo "compile_bench: failed: $*" >&2; echo "0 0 0" >>"$WORK/$f"; }
}
# fresh FILE...: empties the files of a set of rounds.
fresh() { for f in "$@"; do : >"$WORK/$f"; done; }
# warm FILE...: the rounds in which no run of these files read a block,
# into $WORK/keep; says how many were left out.
warm() {
  (cd "$WORK" && awk '$2 > 0 { cold[FNR] = 1 } { if (FNR > n) n = FNR }
       END { for (i = 1; i <= n; i++) if (!(i in cold)) print i }' "$@") >"$WORK/keep"
  kept=$(wc -l <"$WORK/keep")
  total=$(awk 'END { print NR }' "$WORK/$1")
  if [ "$kept" -eq 0 ]; then
    seq 1 "$total" >"$WORK/keep"
    echo "   (every round read blocks from the disk: none was warm, all $total are counted)"
  else
    echo "   ($((total - kept)) of $total rounds left out: the floor or a program read blocks from the disk)"
  fi
}
# median FILE: of the wall times of the warm rounds.
median() {
  awk 'FNR == NR { keep[$1] = 1; next } FNR in keep { print $1 }' "$WORK/keep" "$WORK/$1" |
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
# row LABEL FILE AGAINST_FILE TARGET AGAINST_NAME [FLOOR_FILE]
row() {
  v=$(median "$2"); a=$(median "$3")
  extra=
  [ -n "${6:-}" ] && extra=" (floor $(ratio "$v" "$(median "$6")") x)"
  printf '   %-40s %8s ms, %s %s ms, %s x%s (target %s x): %s\n' "$1" "$(ms "$v")" "$5" "$(ms "$a")" \
    "$(ratio "$v" "$a")" "$extra" "$4" "$(verdict "$v" "$a" "$4")"
}
# info LABEL FILE FLOOR_FILE: a row without a target.
info() {
  v=$(median "$2"); f=$(median "$3")
  printf '   %-40s %8s ms, floor %s ms, %s x\n' "$1" "$(ms "$v")" "$(ms "$f")" "$(ratio "$v" "$f")"
}
peak_of() { $T "$@" | awk '{ print $3 }'; }

run_variant() {
  variant=$1
  root=$WORK/$variant
  mkdir -p "$root"
  lower=
  lowerkey=lower=0
  [ "$variant" = lower-case ] && lower=lower && lowerkey=lower=1
  "$WORK/compile_makeboard" "$root" "$AREAS" "$MSGS" "$USERS" $lower
  opus=$root/OPUS
  cd "$opus"
  export VL3_DRIVE_C="$root"
  floor="$WORK/floor_scan $opus $AREAS $lower"
  ref() { echo "$WORK/pipelined_scan uring $opus $AREAS t=$1 chain=2 close=none batch=32 consume=1 $lowerkey"; }
  # Warm the caches.
  $T $floor >/dev/null
  $T "$VL3" COMPILE >/dev/null
  [ -n "$REF" ] && $T $(ref 2) >/dev/null

  fresh f c1 r2 c2 r8 c8 ft ct
  i=0
  while [ $i -lt "$ROUNDS" ]; do
    run f $ONE $floor
    run c1 env VL3_SCAN_THREADS=1 $ONE "$VL3" COMPILE
    if [ -n "$TWO" ]; then
      [ -n "$REF" ] && run r2 $TWO $(ref 2)
      run c2 $TWO "$VL3" COMPILE
    fi
    if [ -n "$EIGHT" ]; then
      [ -n "$REF" ] && run r8 $EIGHT $(ref 8)
      run c8 $EIGHT "$VL3" COMPILE
    fi
    if [ -n "$TTY" ]; then
      run ft script -qc "$ONE $floor" /dev/null
      run ct script -qc "$VL3 COMPILE" /dev/null
    fi
    i=$((i + 1))
  done

  echo "== $variant message file names, $AREAS areas x $MSGS messages, $USERS users (median of $ROUNDS rounds)"
  warm f c1 r2 c2 r8 c8 ft ct
  row "COMPILE, one thread, output to a file:" c1 f 1.25 floor
  for cores in 2 8; do
    if [ "$cores" = 2 ]; then on=$TWO; c=c2; r=r2; else on=$EIGHT; c=c8; r=r8; fi
    target=1.05
    [ "$cores" = 8 ] && target=1.08
    if [ -z "$on" ]; then
      echo "   COMPILE, $cores cores: skipped ($CPUS processors)"
    elif [ -n "$REF" ]; then
      info "reference arrangement, $cores cores:" $r f
      row "COMPILE, $cores cores:" $c $r $target reference f
    else
      info "COMPILE, $cores cores:" $c f
    fi
  done
  if [ -n "$TTY" ]; then
    row "COMPILE on a terminal, every core:" ct ft 1.5 "floor on a terminal"
  else
    echo "   COMPILE on a terminal: skipped (no script command)"
  fi

  if [ "$variant" = lower-case ]; then
    # Read from the disk on purpose: not filtered.
    fresh fc cc
    i=0
    while [ $i -lt "$ROUNDS" ] && [ $i -lt 5 ]; do
      "$WORK/evict" "$root" 2>/dev/null
      run fc $ONE $floor
      "$WORK/evict" "$root" 2>/dev/null
      run cc ${TWO:-$ONE} "$VL3" COMPILE
      i=$((i + 1))
    done
    seq 1 "$i" >"$WORK/keep"
    row "COMPILE, file data evicted, 2 cores:" cc fc 0.35 "floor evicted"

    "$VL3" COMPILE >/dev/null
    mkdir -p "$WORK/update-out"
    refupdate="$WORK/pipelined_update $opus/AREA%02d $AREAS $opus $WORK/update-out 2 sync 262144 $opus/USER.BBS"
    fresh fu u1 u2 ru
    i=0
    while [ $i -lt "$ROUNDS" ]; do
      run fu $ONE "$WORK/floor_update" "$opus" "$AREAS"
      run u1 env VL3_SCAN_THREADS=1 $ONE "$VL3" UPDATE
      if [ -n "$TWO" ]; then
        run ru $TWO $refupdate
        run u2 $TWO "$VL3" UPDATE
      fi
      i=$((i + 1))
    done
    warm fu u1 u2 ru
    row "UPDATE, no new messages, one thread:" u1 fu 1.05 "its floor"
    if [ -n "$TWO" ]; then
      info "reference UPDATE arrangement, 2 cores:" ru fu
      row "UPDATE, no new messages, 2 cores:" u2 fu 0.7 "its floor"
    fi

    peak=$(peak_of ${TWO:-$ONE} "$VL3" COMPILE)
    echo "   COMPILE peak memory, 2 cores:            $peak KB (target < 16384 KB): $(verdict "$peak" 16383 1)"
  fi
  cd "$WORK"
  rm -rf "$root"
}

# Forty areas without a message: what a run costs besides its files.
run_empty() {
  root=$WORK/empty
  mkdir -p "$root"
  "$WORK/compile_makeboard" "$root" "$AREAS" 0 "$USERS"
  opus=$root/OPUS
  cd "$opus"
  export VL3_DRIVE_C="$root"
  floor="$WORK/floor_scan $opus $AREAS"
  $T $floor >/dev/null
  $T "$VL3" COMPILE >/dev/null
  fresh ef ec er
  i=0
  while [ $i -lt "$ROUNDS" ]; do
    run ef $ONE $floor
    if [ -n "$TWO" ]; then
      [ -n "$REF" ] && run er $TWO "$WORK/pipelined_scan" uring "$opus" "$AREAS" t=2 chain=2 close=none batch=32 consume=1
      run ec $TWO "$VL3" COMPILE
    fi
    i=$((i + 1))
  done
  echo "== $AREAS empty areas, $USERS users (median of $ROUNDS rounds)"
  warm ef ec er
  if [ -n "$TWO" ]; then
    [ -n "$REF" ] && info "reference arrangement, 2 cores:" er ef
    row "COMPILE, 2 cores:" ec ef 3 floor
  else
    echo "   COMPILE, 2 cores: skipped ($CPUS processor)"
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
  echo "== the index format's ceiling: 99 areas x 5,050 messages, 32,767 users"
  for job in COMPILE UPDATE; do
    p1=$(peak_of env VL3_SCAN_THREADS=1 "$VL3" $job)
    p2=$(peak_of ${TWO:-$ONE} "$VL3" $job)
    pa=$(peak_of "$VL3" $job)
    echo "   $job peak memory, one thread:       $p1 KB (target <= 10240 KB): $(verdict "$p1" 10240 1)"
    echo "   $job peak memory, 2 cores:          $p2 KB (target <= 10240 KB): $(verdict "$p2" 10240 1)"
    echo "   $job peak memory, every core ($CPUS):  $pa KB (target <= 10240 KB): $(verdict "$pa" 10240 1)"
  done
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
run_empty
capacity after
[ "$CEILING" = 0 ] || run_ceiling
[ ! -e "$WORK/missed" ]
