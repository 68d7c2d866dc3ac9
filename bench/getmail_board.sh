#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds a board for the get-mail benchmark in directory $1: one caller
# with 50 waiting messages in 10 areas (5 each), a Dir.BBS per area,
# messages of about 2 KB, and the index files as COMPILE would leave them.
set -eu
root=$1
opus=$root/OPUS
mkdir -p "$opus/MISC"

byte() { printf "\\$(printf %03o "$(($1 & 255))")"; }
le16() { byte "$1"; byte "$(($1 >> 8))"; }
zeros() { head -c "$1" /dev/zero; }
# A NUL-padded field: text, width.
field() { printf '%s' "$1" | head -c "$2"; n=$(printf '%s' "$1" | wc -c); [ "$n" -lt "$2" ] && zeros $(($2 - n)); return 0; }

caller="Joseph Smith"
field "$caller" 180 > "$opus/LASTUSER.BBS"
printf 'You have mail waiting\r\n' > "$opus/MISC/ISMAIL.BBS"
printf 'No mail today\r\n' > "$opus/MISC/NOMAIL.BBS"

line="This is a line of a message body that fills the block for the benchmark."
data=$opus/VL3_Data.BBS
: > "$data"
a=1
while [ $a -le 10 ]; do
  dir=AREA$a
  mkdir -p "$opus/$dir"
  printf 'Discussion area number %d\r\n' $a > "$opus/$dir/Dir.BBS"
  path="C:\\OPUS\\$dir"
  m=1
  while [ $m -le 5 ]; do
    {
      field "Sender $m" 36
      field "$caller" 36
      field "Subject of message $m in area $a" 72
      field "05 Mar 26  14:07:09" 20
      zeros 26
      i=0
      while [ $i -lt 24 ]; do printf '%s\r\n' "$line"; i=$((i + 1)); done
      printf '\001MSGID: 1:2/3 abc\r\nSEEN-BY: 1/1 2/2\r\n'
      zeros 1
    } > "$opus/$dir/$m.MSG"
    m=$((m + 1))
  done
  rec() {
    le16 "$1"; le16 0; byte ${#path}; field "$path" 40; zeros 9; le16 $a; zeros 98
  }
  rec 5 >> "$data"
  [ $a -eq 10 ] && rec 9999 >> "$data"
  a=$((a + 1))
done
{
  le16 1; le16 50
  a=1; while [ $a -le 10 ]; do m=1; while [ $m -le 5 ]; do byte $a; m=$((m + 1)); done; a=$((a + 1)); done
  a=1; while [ $a -le 10 ]; do m=1; while [ $m -le 5 ]; do le16 $m; m=$((m + 1)); done; a=$((a + 1)); done
} >> "$data"
{ le16 1; le16 11; byte 12; field "$caller" 12; } > "$opus/VL3_USER.BBS"
