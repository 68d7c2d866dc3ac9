#!/bin/sh
# SPDX-License-Identifier: MIT
# A logon through the DOS stand-in: vl3watch on the bench board of 40
# areas x 2,500 messages and 2,500 users; each round the board writes
# LASTUSE1.BBS for another caller and its batch's GETVL3 1 asks for the
# report, as GETVL3.COM does (bench/standin_client.c does it from Linux,
# polling every millisecond as the stand-in does).  The time from the
# request to the complete answer, which is when GETVL3 returns: median of
# 21 rounds, target under 50 ms.  Exit status 1 when it is missed.
#
# Where dosbox and the stand-ins (nasm) are there, the same inside DOSBox
# (headless): a batch of 20 GETVL3 1 lines against one of 20 REM lines,
# the fastest of 3 runs each; the difference over 20 is what one GETVL3 1
# costs the board, loading GETVL3.COM included (no logon between them).
#
#   sh bench/standin_bench.sh [BUILD_DIR]
set -eu

NAME=standin
. "$(dirname "$0")/logon_board.sh"
$CC -O2 -o "$WORK/client" "$HERE/standin_client.c"
"$WORK/client" "$BUILD/vl3watch" "$opus" "$ROUNDS" >"$WORK/times"
m=$(median "$WORK/times")
low=$(sort -n "$WORK/times" | head -n 1)
high=$(sort -n "$WORK/times" | tail -n 1)
if [ "$m" -lt 50000 ]; then verdict=ok; else verdict=MISSED; fi
echo "stand-in logon, LASTUSE1.BBS then GETVL3 1: request to answer: median $(ms "$m") ms" \
     "(min $(ms "$low"), max $(ms "$high"), $ROUNDS rounds; target 50 ms): $verdict"

if command -v dosbox >/dev/null 2>&1 && [ -f "$BUILD/GETVL3.COM" ]; then
  cp "$BUILD/GETVL3.COM" "$opus/"
  : >"$opus/A.BAT"
  : >"$opus/B.BAT"
  for i in $(seq 20); do
    printf 'GETVL3 1 > NUL\r\n' >>"$opus/A.BAT"
    printf 'REM\r\n' >>"$opus/B.BAT"
  done
  mkdir "$WORK/home"
  (cd "$opus" && exec "$BUILD/vl3watch" --lines 1 2>"$WORK/watch.log") &
  watcher=$!
  n=0
  until grep -q "getvl3 1: exit" "$WORK/watch.log" 2>/dev/null; do
    n=$((n + 1)); [ $n -lt 500 ] || { echo "standin_bench: vl3watch did not start" >&2; exit 1; }
    sleep 0.02
  done
  box() {  # box BATCH: milliseconds of a whole DOSBox run
    s=$(date +%s%N)
    HOME=$WORK/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -c "mount c $WORK" \
      -c "c:" -c "cd \\OPUS" -c "call $1" -c exit >/dev/null 2>&1
    echo $(( ($(date +%s%N) - s) / 1000 ))
  }
  for k in 1 2 3; do box A.BAT >>"$WORK/a"; box B.BAT >>"$WORK/b"; done
  kill "$watcher"
  wait "$watcher" || true
  a=$(sort -n "$WORK/a" | head -n 1)
  b=$(sort -n "$WORK/b" | head -n 1)
  echo "stand-in inside DOSBox: GETVL3 1 costs $(ms $(( (a - b) / 20 ))) ms a call" \
       "(20 calls $(ms "$a") ms, 20 REM lines $(ms "$b") ms, the fastest of 3 DOSBox runs each)"
fi
[ "$verdict" = ok ]
