#!/bin/sh
# SPDX-License-Identifier: MIT
# The logon path of a board inside a DOS emulator: vl3watch on the bench
# board of 40 areas x 2,500 messages (100,000 message files) and 2,500
# users, LASTUSE1.BBS written for a different caller each round; the time
# from its close to the end of the report vl3watch starts for it (its log
# line).  Median of 21 rounds; target under 20 ms.  Beside it, the same
# callers' reports run directly (getvl3 1 after each write), which is the
# part of that time that is the report itself.
#
# Twice, the target judged on both: the board as the COMPILE bench builds
# it, without any Dir.BBS (each area's absent description is proved by
# trying the name's spellings, not by listing its 2,500 names), and with
# a DIR.BBS in every area, as the board's DOS side writes it.  Exit status
# 1 when the target is missed.
#
#   sh bench/logon_bench.sh [BUILD_DIR]
set -eu

NAME=logon
. "$(dirname "$0")/logon_board.sh"
$CC -O2 -o "$WORK/latency" "$HERE/logon_latency.c"
MISSED=0
run() {  # run LABEL
  "$WORK/latency" alone "$opus/getvl3" "$opus" "$ROUNDS" >"$WORK/alone"
  "$WORK/latency" watch "$BUILD/vl3watch" "$opus" "$ROUNDS" >"$WORK/times"
  m=$(median "$WORK/times")
  a=$(median "$WORK/alone")
  low=$(sort -n "$WORK/times" | head -n 1)
  high=$(sort -n "$WORK/times" | tail -n 1)
  if [ "$m" -lt 20000 ]; then verdict=ok; else verdict=MISSED; MISSED=1; fi
  echo "logon, $1: LASTUSE1.BBS closed to report ended: median $(ms "$m") ms" \
       "(min $(ms "$low"), max $(ms "$high"), $ROUNDS rounds; target 20 ms): $verdict;" \
       "getvl3 run directly for the same callers: median $(ms "$a") ms"
}
run "no Dir.BBS"
for d in "$opus"/AREA*; do printf 'Bench area\r\n' >"$d/DIR.BBS"; done
run "DIR.BBS in every area"
exit $MISSED
