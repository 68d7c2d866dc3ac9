#!/bin/sh
# SPDX-License-Identifier: MIT
# Scaling of COMPILE with the size of the board, and the full-size run of
# two board lines sharing one VL3.LOG.
#
#   sh bench/scale_bench.sh [BUILD_DIR]
#
# Boards of 10,000, 50,000 and 100,000 messages (40 areas, 2,500 users,
# bench/compile_makeboard.c); `vl3 COMPILE` is timed, median of
# BENCH_ROUNDS (3), standard output a file.  Target: linear growth, the
# time per message of the largest board within 1.5 x that of the smallest.
# Then GETVL3 on lines 1 and 2 at once, 1,000 runs each (SCALE_RUNS) with
# logging on: every run ends with 0 and every line of the shared log is
# whole.  Exit status 1 when a target is missed.
set -eu

BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD=$(pwd)/$BUILD ;; esac
HERE=$(cd "$(dirname "$0")" && pwd)
ROUNDS=${BENCH_ROUNDS:-3}
RUNS=${SCALE_RUNS:-1000}
for p in vl3 getvl3; do
  [ -x "$BUILD/$p" ] || { echo "scale_bench: no $BUILD/$p (build first)" >&2; exit 2; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl3scale.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
${CC:-cc} -O2 -o "$WORK/makeboard" "$HERE/compile_makeboard.c"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
MISSED=0

echo "COMPILE by board size (40 areas, 2,500 users, median of $ROUNDS):"
first_per=""
for total in 10000 50000 100000; do
  root=$WORK/b$total
  mkdir -p "$root"
  "$WORK/makeboard" "$root" 40 $((total / 40)) 2500
  times=""
  i=0
  while [ $i -lt "$ROUNDS" ]; do
    t0=$(now)
    (cd "$root/OPUS" && VL3_DRIVE_C=$root "$BUILD/vl3" COMPILE >/dev/null 2>&1)
    t1=$(now)
    times="$times $(((t1 - t0) / 1000000))"
    i=$((i + 1))
  done
  ms=$(echo $times | tr ' ' '\n' | median)
  per=$(awk -v ms="$ms" -v n="$total" 'BEGIN { printf "%.2f", ms * 1000 / n }')
  [ -n "$first_per" ] || first_per=$per
  echo "  $total messages: $ms ms ($per us per message)"
  last_per=$per
  [ "$total" = 100000 ] || rm -rf "$root"
done
if awk -v a="$last_per" -v b="$first_per" 'BEGIN { exit !(a <= b * 1.5) }'; then
  echo "  linear: per-message time at 100k is $(awk -v a="$last_per" -v b="$first_per" 'BEGIN { printf "%.2f", a / b }') x that at 10k: ok"
else
  echo "  linear: per-message time at 100k is $(awk -v a="$last_per" -v b="$first_per" 'BEGIN { printf "%.2f", a / b }') x that at 10k: MISSED"
  MISSED=1
fi

# Two lines of the 100k board, each caller with mail, logging on.
root=$WORK/b100000
cp "$BUILD/getvl3" "$WORK/getvl3"
# ActivateLog is byte 0xA6 of GETVL3's block.
python3 - "$WORK/getvl3" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
import struct
# Find the .getvl3cfg section through the ELF section headers.
shoff, = struct.unpack_from("<Q", data, 0x28)
shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
def sh(i):
    return struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize)
strtab = sh(shstrndx)[4]
for i in range(shnum):
    name, _, _, _, off, size, *_ = sh(i)
    end = data.index(b"\0", strtab + name)
    if data[strtab + name:end] == b".getvl3cfg":
        data[off + 0xA6] = 1
open(path, "wb").write(bytes(data))
PY
for line in 1 2; do
  rec=$(printf 'User %05d Bench' $((line * 7)))
  { printf '%s' "$rec"; head -c $((180 - ${#rec})) /dev/zero; } >"$root/OPUS/LASTUSE$line.BBS"
done
# Every area described, as on a board in use (a missing Dir.BBS costs a
# listing of the whole area directory, since its absence must be proved
# case-insensitively).
for d in "$root"/OPUS/AREA*; do printf 'Messages of %s\r\n' "${d##*/}" >"$d/Dir.BBS"; done
rm -f "$root/OPUS/VL3.LOG"
t0=$(now)
for line in 1 2; do
  (
    i=0 bad=0
    while [ $i -lt "$RUNS" ]; do
      (cd "$root/OPUS" && VL3_DRIVE_C=$root "$WORK/getvl3" $line >/dev/null 2>&1) || bad=$((bad + 1))
      i=$((i + 1))
    done
    echo $bad >"$WORK/bad$line"
  ) &
done
wait
t1=$(now)
lines=$(wc -l <"$root/OPUS/VL3.LOG")
whole=$(grep -c -a -E '^& [0-9]{2} [A-Z][a-z]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} VL_3 GetMail Normal Termination'"$(printf '\r')"'$' "$root/OPUS/VL3.LOG" || true)
bad=$(($(cat "$WORK/bad1") + $(cat "$WORK/bad2")))
echo "GETVL3 on two lines at once, $RUNS runs each: $(((t1 - t0) / 1000000)) ms; $bad failed runs;" \
  "$lines log lines, $whole whole"
if [ "$bad" -ne 0 ] || [ "$lines" -ne $((2 * RUNS)) ] || [ "$whole" -ne "$lines" ]; then
  echo "  shared log: MISSED"
  MISSED=1
else
  echo "  shared log: ok"
fi
exit $MISSED
