#!/bin/sh
# GETVL3 for a caller with 50 waiting messages in 10 areas, with message
# texts on and off, against cat of the same index records, Dir.BBS files
# and message files.  With texts off GETVL3 still reads each listed
# message's header, to list only the caller's own mail.  Prints the medians
# of 5 runs and their ratios (targets: texts on within 1.0x, off within
# 1.3x).
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/getmail_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

sh "$here/getmail_board.sh" "$work"
opus=$work/OPUS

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

now() { date +%s%N; }
median() { sort -n | sed -n 3p; }

run_getvl3() {
  (cd "$opus" && VL3_DRIVE_C=$work "$work/getvl3" > /dev/null)
}
run_getvl3_off() {
  (cd "$opus" && VL3_DRIVE_C=$work "$work/getvl3_off" > /dev/null)
}
run_cat() {
  (cd "$opus" && cat VL3_USER.BBS VL3_Data.BBS AREA*/Dir.BBS AREA*/*.MSG > /dev/null)
}

run_getvl3
grep -c 'More \[Y,n\]' "$opus/msgbase.bbs" | grep -qx 50 || { echo "getmail bench: expected 50 message blocks" >&2; exit 1; }

time_of() {
  i=0
  while [ $i -lt 5 ]; do
    t0=$(now); "$1"; t1=$(now)
    echo $(((t1 - t0) / 1000))
    i=$((i + 1))
  done | median
}
g=$(time_of run_getvl3)
o=$(time_of run_getvl3_off)
c=$(time_of run_cat)
ratio=$(awk -v g="$g" -v c="$c" 'BEGIN { printf "%.2f", g / c }')
ratio_off=$(awk -v g="$o" -v c="$c" 'BEGIN { printf "%.2f", g / c }')
echo "getmail: getvl3 ${g} us, texts off ${o} us, cat ${c} us, ratios ${ratio}x (target 1.0x) and ${ratio_off}x (target 1.3x)"
awk -v r="$ratio" -v o="$ratio_off" 'BEGIN { exit !(r <= 1.0 && o <= 1.3) }' || echo "getmail: ratio above target" >&2
