#!/bin/sh
# GETVL3 for a caller with 50 waiting messages in 10 areas, message texts
# on, against cat of the same index records, Dir.BBS files and message
# files.  Prints the medians of 5 runs and their ratio (target: within 3x).
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/getmail_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

sh "$here/getmail_board.sh" "$work"
opus=$work/OPUS

# A copy of GETVL3 with ShowMsgText on, patched in its configuration block.
prog=$work/getvl3
cp "$build/getvl3" "$prog"
set -- $(objdump -h "$prog" | awk '$2 == ".getvl3cfg" { print $6 }')
offset=$(printf '%d' "0x$1")
printf '\001' | dd of="$prog" bs=1 seek=$((offset + 0xA5)) conv=notrunc 2>/dev/null

now() { date +%s%N; }
median() { sort -n | sed -n 3p; }

run_getvl3() {
  (cd "$opus" && VL3_DRIVE_C=$work "$prog" > /dev/null)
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
c=$(time_of run_cat)
ratio=$(awk -v g="$g" -v c="$c" 'BEGIN { printf "%.2f", g / c }')
echo "getmail: getvl3 ${g} us, cat ${c} us, ratio ${ratio}x (target 3x)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 3.0) }' || echo "getmail: ratio above target" >&2
