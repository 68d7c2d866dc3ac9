#!/bin/sh
# COMPILE and UPDATE on a large board against the least a scan must do.
#
#   sh bench/compile_bench.sh [BUILD_DIR]
#
# Builds a board of 40 areas x 2,500 messages (100,000 message files) and
# 2,500 users, once with the message files named "12.MSG" and once "12.msg"
# (the case-insensitive path layer is on the hot path), and times, median
# of 5, interleaved: `vl3 COMPILE` and bench/floor_scan.c (the same
# listing and open/read 187 bytes/close per message, nothing else), with
# standard output a file and on a terminal (script -qc); then `vl3 UPDATE`
# with no new messages; and the peak memory of COMPILE.
# Targets: COMPILE <= 1.25 x floor (not a terminal), <= 1.5 x floor (on a
# terminal), UPDATE <= 0.1 x COMPILE, peak memory < 16 MB.  Exit status 1
# when a target is missed.
set -eu

BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD=$(pwd)/$BUILD ;; esac
VL3=$BUILD/vl3
HERE=$(cd "$(dirname "$0")" && pwd)
AREAS=${BENCH_AREAS:-40}
MSGS=${BENCH_MSGS:-2500}
USERS=${BENCH_USERS:-2500}
ROUNDS=${BENCH_ROUNDS:-5}

[ -x "$VL3" ] || { echo "compile_bench: no $VL3 (build first)" >&2; exit 2; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl3bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
CC=${CC:-cc}
$CC -O2 -o "$WORK/makeboard" "$HERE/compile_makeboard.c"
$CC -O2 -o "$WORK/floor" "$HERE/floor_scan.c"
$CC -O2 -o "$WORK/peakmem" "$HERE/compile_peakmem.c"

TTY=yes
command -v script >/dev/null 2>&1 || TTY=
now() { date +%s%N; }
# ms CMD...: the wall time of one run in milliseconds.
ms() {
  t0=$(now)
  "$@" >/dev/null 2>&1 || true
  t1=$(now)
  echo $(((t1 - t0) / 1000000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
within() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { exit !(a <= b * t) }'; }

MISSED=0
verdict() {
  if within "$1" "$2" "$3"; then echo "ok"; else MISSED=1; echo "MISSED"; fi
}

run_variant() {
  variant=$1
  root=$WORK/$variant
  mkdir -p "$root"
  lower=
  [ "$variant" = lower-case ] && lower=lower
  "$WORK/makeboard" "$root" "$AREAS" "$MSGS" "$USERS" $lower
  opus=$root/OPUS
  cd "$opus"
  export VL3_DRIVE_C="$root"
  floor_cmd="$WORK/floor $opus $AREAS $lower"
  # Warm the caches.
  ms $floor_cmd >/dev/null
  ms "$VL3" COMPILE >/dev/null

  : >"$WORK/f" ; : >"$WORK/c" ; : >"$WORK/ft" ; : >"$WORK/ct" ; : >"$WORK/u"
  i=0
  while [ $i -lt "$ROUNDS" ]; do
    ms $floor_cmd >>"$WORK/f"
    ms "$VL3" COMPILE >>"$WORK/c"
    if [ -n "$TTY" ]; then
      ms script -qc "$floor_cmd" /dev/null >>"$WORK/ft"
      ms script -qc "$VL3 COMPILE" /dev/null >>"$WORK/ct"
    fi
    i=$((i + 1))
  done
  i=0
  while [ $i -lt "$ROUNDS" ]; do
    ms "$VL3" UPDATE >>"$WORK/u"
    i=$((i + 1))
  done
  f=$(median <"$WORK/f"); c=$(median <"$WORK/c"); u=$(median <"$WORK/u")

  if [ -x /usr/bin/time ]; then
    peak=$(/usr/bin/time -v "$VL3" COMPILE 2>&1 >/dev/null | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }')
  else
    peak=$("$WORK/peakmem" "$VL3" COMPILE 2>&1 >/dev/null | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }')
  fi

  echo "== $variant message file names, $AREAS areas x $MSGS messages, $USERS users (median of $ROUNDS)"
  echo "   COMPILE, output not a terminal: ${c} ms, floor ${f} ms, $(ratio "$c" "$f") x (target 1.25 x): $(verdict "$c" "$f" 1.25)"
  if [ -n "$TTY" ]; then
    ft=$(median <"$WORK/ft"); ct=$(median <"$WORK/ct")
    echo "   COMPILE on a terminal:          ${ct} ms, floor ${ft} ms, $(ratio "$ct" "$ft") x (target 1.5 x): $(verdict "$ct" "$ft" 1.5)"
  else
    echo "   COMPILE on a terminal: skipped (no script command)"
  fi
  echo "   UPDATE, no new messages:        ${u} ms, $(ratio "$u" "$c") x COMPILE (target 0.1 x): $(verdict "$u" "$c" 0.1)"
  echo "   COMPILE peak memory:            ${peak} KB (target < 16384 KB): $(verdict "$peak" 16383 1)"
  cd "$WORK"
  rm -rf "$root"
}

run_variant exact-case
run_variant lower-case
exit $MISSED
