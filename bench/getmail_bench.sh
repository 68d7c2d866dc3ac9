#!/bin/sh
# SPDX-License-Identifier: MIT
# GETVL3 for a caller with 50 waiting messages in 10 areas, with message
# texts on and off, against cat of the same index records, Dir.BBS files
# and message files.  With texts off GETVL3 still reads each listed
# message's header, to list only the caller's own mail.  Each run is timed
# from its fork to its end (timerun.c), the three taken in turn in every
# round so that a change of load meets them alike; prints the medians of
# BENCH_RUNS rounds (21) and their ratios.  Targets: texts on within 1.0 x,
# off within 1.3 x; exit status 1 when one is missed.
#
# Beside them, not judged: texts on with the previous caller's display
# files written out to the disk first (as they are when callers are
# minutes apart), so that what replacing them costs shows.
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_RUNS:-21}
work=$(mktemp -d "${TMPDIR:-/tmp}/getmail_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

sh "$here/getmail_board.sh" "$work"
opus=$work/OPUS
${CC:-cc} -O2 -o "$work/timerun" "$here/timerun.c"

# Copies of GETVL3 with ShowMsgText on and off, patched in their
# configuration blocks.
patched() {
  cp "$build/getvl3" "$2"
  set -- "$1" "$2" $(objdump -h "$2" | awk '$2 == ".getvl3cfg" { print $6 }')
  offset=$(printf '%d' "0x$3")
  printf "$1" | dd of="$2" bs=1 seek=$((offset + 0xA5)) conv=notrunc 2>/dev/null
}
patched '\001' "$work/getvl3"
patched '\000' "$work/getvl3_off"

export VL3_DRIVE_C=$work
cd "$opus"
"$work/getvl3" > /dev/null
grep -c 'More \[Y,n\]' msgbase.bbs | grep -qx 50 || { echo "getmail bench: expected 50 message blocks" >&2; exit 1; }
set -- VL3_USER.BBS VL3_Data.BBS AREA*/Dir.BBS AREA*/*.MSG

i=0
while [ $i -lt "$runs" ]; do
  "$work/timerun" "$work/getvl3" >> "$work/on"
  "$work/timerun" "$work/getvl3_off" >> "$work/off"
  "$work/timerun" cat "$@" >> "$work/cat"
  sync msgbase.bbs Vlist.bbs
  "$work/timerun" "$work/getvl3" >> "$work/settled"
  i=$((i + 1))
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
g=$(median "$work/on")
o=$(median "$work/off")
c=$(median "$work/cat")
w=$(median "$work/settled")
ratio=$(awk -v g="$g" -v c="$c" 'BEGIN { printf "%.2f", g / c }')
ratio_off=$(awk -v g="$o" -v c="$c" 'BEGIN { printf "%.2f", g / c }')
ratio_settled=$(awk -v g="$w" -v c="$c" 'BEGIN { printf "%.2f", g / c }')
echo "getmail: getvl3 ${g} us, texts off ${o} us, cat ${c} us, ratios ${ratio}x (target 1.0x)" \
     "and ${ratio_off}x (target 1.3x), median of $runs;" \
     "texts on after the previous display files reached the disk ${w} us, ${ratio_settled}x (not judged)"
awk -v r="$ratio" -v o="$ratio_off" 'BEGIN { exit !(r <= 1.0 && o <= 1.3) }' || {
  echo "getmail: ratio above target" >&2
  exit 1
}
