# SPDX-License-Identifier: MIT
# Sourced by the logon benches (logon_bench.sh, standin_bench.sh) with
# NAME set and the build directory as $1: checks the programs, makes the
# COMPILE bench's board (40 areas x 2,500 messages, 2,500 users) in a
# temporary WORK directory removed at exit, puts the board's own copies of
# vl3 and getvl3 in it and compiles its index.  Leaves BUILD, HERE, ROUNDS,
# WORK, CC, opus and VL3_DRIVE_C set, and median and ms defined.
BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD=$(pwd)/$BUILD ;; esac
HERE=$(cd "$(dirname "$0")" && pwd)
ROUNDS=${BENCH_LOGONS:-21}
for p in vl3 getvl3 vl3watch; do
  [ -x "$BUILD/$p" ] || { echo "$NAME: no $BUILD/$p (build first)" >&2; exit 2; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl3$NAME.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
CC=${CC:-cc}
$CC -O2 -o "$WORK/makeboard" "$HERE/compile_makeboard.c"
"$WORK/makeboard" "$WORK" 40 2500 2500
export VL3_DRIVE_C="$WORK"
opus=$WORK/OPUS
cp "$BUILD/vl3" "$BUILD/getvl3" "$opus/"
(cd "$opus" && ./vl3 COMPILE >/dev/null)

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }
