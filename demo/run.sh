#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds a small Opus board, sets up copies of vl3 and getvl3 for it, and
# runs the nightly and per-call jobs on it: COMPILE, a new message, UPDATE,
# then GETVL3 for the caller on line, whose mail list and message texts are
# shown as the board would show them.
#
#   sh run.sh [--programs DIR] [--board-only] DIR
#
# DIR stands for drive C: of the board's DOS emulator; the board itself is
# DIR/OPUS (C:\OPUS), the layout that the README and the manual pages use
# with /srv/dosbox/c.  The programs are those in --programs DIR, else the
# ones on PATH.  --board-only makes the board's own files and stops.  The
# sysop's screens come from contrib/screens beside this script's directory
# (in the source tree and in the installed documentation alike).  The board
# stays in place afterwards; the last lines say how to try it by hand.
set -eu

usage() { echo "usage: sh run.sh [--programs DIR] [--board-only] DIR" >&2; exit 2; }
PROGRAMS=""
BOARD_ONLY=0
while [ $# -gt 1 ]; do
  case $1 in
    --programs) [ $# -gt 2 ] || usage; PROGRAMS=$(cd "$2" && pwd); shift 2 ;;
    --board-only) BOARD_ONLY=1; shift ;;
    *) usage ;;
  esac
done
[ $# -eq 1 ] || usage
case $1 in -*) usage ;; esac
SCREENS=$(cd "$(dirname "$0")/../contrib/screens" 2>/dev/null && pwd) || {
  echo "demo: no contrib/screens beside $(dirname "$0")" >&2; exit 1; }

# prog NAME: the program to run.
prog() {
  if [ -n "$PROGRAMS" ]; then
    echo "$PROGRAMS/$1"
  else
    command -v "$1" || echo "$1"
  fi
}
if [ "$BOARD_ONLY" = 0 ]; then
  for p in vl3 getvl3 vl3conf vl3show; do
    [ -x "$(prog $p)" ] || { echo "demo: no program $p (build it, or give --programs)" >&2; exit 1; }
  done
fi

mkdir -p "$1"
DEMO=$(cd "$1" && pwd)
BOARD=$DEMO/OPUS
rm -rf "$BOARD"
mkdir -p "$BOARD/MISC" "$BOARD/MSG/GENERAL" "$BOARD/MSG/SYSOP" "$BOARD/MSG/ECHO"

# pad TEXT WIDTH: TEXT followed by NUL bytes up to WIDTH bytes.
pad() {
  printf '%s' "$1"
  n=$(( $2 - ${#1} ))
  [ "$n" -gt 0 ] && head -c "$n" /dev/zero
  return 0
}

# user NAME PRIVILEGE(octal escape): one 180-byte user record.
user() {
  pad "$1" 140
  printf "$2"
  head -c 39 /dev/zero
}

# message FILE FROM TO SUBJECT ATTRIBUTE(octal escape) TEXT: a stored
# message, 190-byte header then the NUL-terminated text (printf escapes).
message() {
  {
    pad "$2" 36
    pad "$3" 36
    pad "$4" 72
    pad "22 Dec 26  18:00:00" 20
    head -c 22 /dev/zero
    printf "$5"
    head -c 3 /dev/zero
    printf "$6"
    head -c 1 /dev/zero
  } > "$1"
}

# area N DIRECTORY: SYSTEMn.BBS naming the area's message directory.
area() {
  {
    head -c 2 /dev/zero
    printf '\376'  # privilege byte: the lowest level
    head -c 1 /dev/zero
    pad "$2" 40
    head -c 20 /dev/zero
  } > "$BOARD/SYSTEM$1.BBS"
}

{
  user "Sysop" '\012'
  user "Jane Doe" '\004'
  user "Fred Bloggs" '\004'
  user "Alice Smith" '\004'
  user "Bob Jones" '\004'
} > "$BOARD/USER.BBS"

area 1 'C:\OPUS\MSG\GENERAL\'
area 2 'C:\OPUS\MSG\SYSOP\'
area 3 'C:\OPUS\MSG\ECHO\'
printf 'General chat\r\n' > "$BOARD/MSG/GENERAL/Dir.BBS"
printf 'Sysop only\r\n' > "$BOARD/MSG/SYSOP/Dir.BBS"
printf 'FidoNet echo\r\n' > "$BOARD/MSG/ECHO/Dir.BBS"

G=$BOARD/MSG/GENERAL
message "$G/1.MSG" "Fred Bloggs" "Jane Doe" "Saturday's meeting" '\000' \
  'Hi Jane,\r\rAre you coming on Saturday? Bring the modem.\r\rFred\r'
message "$G/2.MSG" "Sysop" "All-Users" "New file area" '\000' \
  'A new file area for utilities is open.\r\rThe Sysop\r'
message "$G/3.MSG" "Alice Smith" "Fred Bloggs" "Read already" '\004' \
  'Fred has read this one: it is not listed for him.\r'
message "$G/4.MSG" "Bob Jones" "Jane Doe" "Re: Saturday's meeting" '\000' \
  'I will be there too.\r'
message "$BOARD/MSG/SYSOP/1.MSG" "Jane Doe" "Sysop" "Upload ratio" '\000' \
  'Could you look at my upload ratio, please?\r'
message "$BOARD/MSG/ECHO/1.MSG" "Joe Echo" "Jane Doe" "Echo mail" '\000' \
  '\001MSGID: 1:234/5 12345678\r\001PID: Editor 1.0\rHello from the echo, Jane.\r\r--- Editor 1.0\r * Origin: Far Away (1:234/5)\rSEEN-BY: 234/5 6 7\r\001PATH: 234/5\r'
message "$BOARD/MSG/ECHO/2.MSG" "Joe Echo" "Bob Jones" "Echo for Bob" '\000' \
  'Bob, this one is yours.\r'

# The sysop's own screens, in the board's display-file form.
cp "$SCREENS/Ismail.BBS" "$SCREENS/Nomail.BBS" "$SCREENS/Sysmess.BBS" "$BOARD/MISC/"

# Jane is on line; lines 1 and 2 last had Fred and Bob.
user "Jane Doe" '\004' > "$BOARD/LASTUSER.BBS"
user "Fred Bloggs" '\004' > "$BOARD/LASTUSE1.BBS"
user "Bob Jones" '\004' > "$BOARD/LASTUSE2.BBS"
[ "$BOARD_ONLY" = 0 ] || exit 0

# The board's own copies of the programs, configured; getvl3 reports as
# vl3 does.
"$(prog vl3conf)" --setup "$BOARD" > /dev/null
"$(prog vl3conf)" "$BOARD/vl3" EnableToAll=yes ShowMsgText=yes RescanOnUpdate=yes \
  ActivateLog=yes > /dev/null
"$(prog vl3conf)" --copy-settings "$BOARD/vl3" "$BOARD/getvl3" > /dev/null

export VL3_DRIVE_C="$DEMO"
cd "$BOARD"

step() { printf '\n== %s\n' "$1"; }

step "vl3 COMPILE   (drive C: is $DEMO)"
./vl3 COMPILE | sed 's/^/   /'

step "a new message for Jane arrives; vl3 UPDATE"
message "$G/5.MSG" "Alice Smith" "Jane Doe" "Tea?" '\000' 'Tea after the meeting?\r'
./vl3 UPDATE | sed 's/^/   /'

step "getvl3   (the logon batch file; Jane is in LASTUSER.BBS)"
./getvl3

step "what Jane sees: vlist.bbs and the files it links"
"$(prog vl3show)" --follow vlist.bbs

step "activity log VL3.LOG"
tr -d '\r' < VL3.LOG

cat <<TXT

The board is in $DEMO.  Try it by hand:
  cd $BOARD
  export VL3_DRIVE_C=$DEMO
  ./vl3 COMPILE; ./getvl3; $(prog vl3show) --follow vlist.bbs
  ./vl3 INSTALL        (the full-screen settings editor)
TXT
