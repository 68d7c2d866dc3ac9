#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the programs as a sysop would and checks the result:
#  1. `make install` into a staging directory, from a build directory of
#     its own that is configured as if GoogleTest were missing: no test is
#     built, every program is installed stripped, with every manual page,
#     the README, the demo script and contrib/; the installed programs
#     work, and the demo board runs from the installed documentation.
#  2. `make uninstall` removes exactly those files again, and the
#     directories that the install made once they are empty, but none that
#     was there before; installed twice into a fresh tree, one uninstall
#     leaves nothing of it.
#  3. The Debian package (`make deb`), installed with dpkg as root: `vl3
#     --version`, and every program's --version (and vl3conf --export)
#     into /dev/full failing with a message; `man vl3` and the demo board
#     from /usr/share/doc/vl3;
#     the licence; the systemd units, installed and not enabled, checked by
#     `systemd-analyze verify` and rated by `systemd-analyze security`; the
#     logrotate file, read by `logrotate -d` and used on a log that a
#     running writer keeps open; contrib/cron/vl3 run as cron runs it, which
#     must run the board's own copies of the programs.  Then it is purged
#     again.  Skipped, with the reason, where that cannot run (not root, or
#     Debian's tools missing).
# Prints "N passed, N failed" at the end; exit status 1 on any failure.
#
#   sh packaging/install_test.sh [BUILD-DIR]
set -u
cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD=${1:-build-install}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
passed=0
failed=0
check() {  # check WHAT COMMAND...
  what=$1; shift
  if "$@" >"$WORK/out" 2>&1; then
    passed=$((passed + 1)); echo "ok: $what"
  else
    failed=$((failed + 1)); echo "FAILED: $what"; sed 's/^/    /' "$WORK/out" | tail -n 20
  fi
}
skip() { echo "skipped: $1"; }

# The programs are the executables at the top of the build directory.
programs() { find "$BUILD" -maxdepth 1 -type f -perm -u+x -printf '%f\n' | sort; }

STAGE=$WORK/stage
# Directories that a system has before the install, shared with other
# programs: they stay, also when uninstall leaves them empty.
SHARED_DIRS="usr usr/bin usr/share usr/share/man usr/share/man/man1"
for d in $SHARED_DIRS; do mkdir -p "$STAGE/$d"; done
check "make install without GoogleTest" \
  make install BUILD="$BUILD" PREFIX=/usr DESTDIR="$STAGE" \
    CMAKE_FLAGS="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
check "no test was built" sh -c "! find '$BUILD' -name '*_tests' -type f | grep ."
check "the programs are vl3, getvl3, vl3conf, vl3show and vl3watch at least" \
  sh -c "for p in vl3 getvl3 vl3conf vl3show vl3watch; do [ -x '$BUILD'/\$p ] || exit 1; done"
for p in $(programs); do
  check "$p installed" test -x "$STAGE/usr/bin/$p"
  check "$p stripped" sh -c "! readelf -S '$STAGE/usr/bin/$p' | grep -q '\\.symtab'"
done
for page in man/*.1; do
  check "manual page $(basename "$page")" cmp "$page" "$STAGE/usr/share/man/man1/$(basename "$page")"
done
DOC=$STAGE/usr/share/doc/vl3
check "README" cmp README.md "$DOC/README.md"
check "demo script" cmp demo/run.sh "$DOC/demo/run.sh"
check "contrib/ whole" diff -r contrib "$DOC/contrib"
check "the stripped vl3 still carries its settings" "$STAGE/usr/bin/vl3conf" "$STAGE/usr/bin/vl3"
check "the stripped getvl3 still carries its settings" "$STAGE/usr/bin/vl3conf" "$STAGE/usr/bin/getvl3"
if [ -f "$BUILD/GETVL3.COM" ]; then
  check "the DOS stand-ins in share/vl3" sh -c \
    "cmp '$BUILD/VL3.COM' '$STAGE/usr/share/vl3/VL3.COM' && cmp '$BUILD/GETVL3.COM' '$STAGE/usr/share/vl3/GETVL3.COM'"
  check "the installed vl3conf --setup puts the stand-ins into a board" sh -c \
    "mkdir '$WORK/board' && '$STAGE/usr/bin/vl3conf' --setup '$WORK/board' && [ -f '$WORK/board/VL3.COM' ] && [ -f '$WORK/board/GETVL3.COM' ]"
else
  skip "the DOS stand-ins: built without nasm"
fi
check "demo board from the installed documentation" \
  sh -c "sh '$DOC/demo/run.sh' --programs '$STAGE/usr/bin' '$WORK/demo' && grep -q 'General chat' '$WORK/demo/OPUS/Vlist.bbs'"

touch "$STAGE/usr/bin/not-ours"
check "make uninstall" make uninstall BUILD="$BUILD" DESTDIR="$STAGE"
check "uninstall leaves only the files that were there before" \
  sh -c "[ \"\$(find '$STAGE' -type f)\" = '$STAGE/usr/bin/not-ours' ] && [ ! -e '$DOC' ]"
# Every directory the install made is gone (share/vl3, share/doc/vl3 and
# below, share/doc itself), every one that was there before stays.
only_shared_dirs_left() {
  left=$(cd "$STAGE" && find . -mindepth 1 -type d | sed 's|^\./||' | sort)
  echo "left: $left"
  [ "$left" = "$(printf '%s\n' $SHARED_DIRS | sort)" ]
}
check "uninstall removes the directories the install made, keeps those there before" only_shared_dirs_left
# Into a tree of its own, twice over (the second install finds the
# directories made already): one uninstall leaves nothing but the tree.
STAGE2=$WORK/stage2
check "make install twice into a fresh tree" sh -c "
  make install BUILD='$BUILD' PREFIX=/usr/local DESTDIR='$STAGE2' >/dev/null &&
  make install BUILD='$BUILD' PREFIX=/usr/local DESTDIR='$STAGE2' >/dev/null"
check "one make uninstall removes every file and directory it made" sh -c "
  make uninstall BUILD='$BUILD' DESTDIR='$STAGE2' >/dev/null && [ -d '$STAGE2' ] &&
    [ -z \"\$(find '$STAGE2' -mindepth 1)\" ] || { find '$STAGE2' -mindepth 1; exit 1; }"

if [ "$(id -u)" -ne 0 ]; then
  skip "the Debian package: installing it needs root"
elif ! command -v dpkg-buildpackage >/dev/null 2>&1 || ! command -v dh >/dev/null 2>&1 ||
     ! command -v lintian >/dev/null 2>&1 || ! command -v fakeroot >/dev/null 2>&1; then
  skip "the Debian package: dpkg-dev, debhelper, fakeroot or lintian is missing"
elif dpkg -s vl3 >/dev/null 2>&1; then
  skip "the Debian package: a vl3 package is installed already and is left alone"
else
  check "make deb, lintian without errors" make deb BUILD="$BUILD"
  check "dpkg -i" dpkg -i "$BUILD/deb/vl3.deb"
  version=$(sed -n '1s/^vl3 (\([^)]*\)).*/\1/p' debian/changelog)
  check "vl3 --version" sh -c "cd / && vl3 --version"
  # Each path under /usr or /lib (but /usr/local) that the README or a
  # manual page names is one of the package's (the docs test checks the
  # same against a tree made as the package is made).
  doc_paths_in_package() {
    dpkg -L vl3 > "$WORK/package-files"
    missing=0
    for p in $(sed 's/\\%//g; s/\\-/-/g' README.md man/*.1 |
               grep -oE '(^|[^A-Za-z0-9_./-])/(usr|lib)/[A-Za-z0-9_.@+/-]*' |
               sed -E 's|^[^/]||; s|[./]+$||' | grep -vE '^/usr/local(/|$)' | sort -u); do
      grep -qxF "$p" "$WORK/package-files" || { echo "not in the package: $p"; missing=1; }
    done
    [ "$missing" -eq 0 ]
  }
  check "every package path the README and the manual pages name is the package's" doc_paths_in_package
  # A write that fails (a full disk behind a redirection) fails the run,
  # with a message on standard error: a sysop's script must not go on
  # with an empty export.
  fails_on_full_disk() {  # fails_on_full_disk COMMAND...
    "$@" >/dev/full 2>"$WORK/full-err"; rc=$?
    echo "exit $rc"; cat "$WORK/full-err"
    [ "$rc" -ne 0 ] && [ -s "$WORK/full-err" ]
  }
  for p in vl3 getvl3 vl3conf vl3show vl3watch; do
    check "$p --version > /dev/full fails with a message" fails_on_full_disk "$p" --version
  done
  export_to_full_disk() {
    mkdir "$WORK/full-board" && vl3conf --setup "$WORK/full-board" >/dev/null &&
      (cd "$WORK/full-board" && fails_on_full_disk vl3conf vl3 --export)
  }
  check "vl3conf vl3 --export > /dev/full on a board's copy fails with a message" export_to_full_disk
  if grep -rqs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/; then
    skip "man vl3: dpkg on this machine leaves out manual pages (/etc/dpkg/dpkg.cfg.d)"
  else
    check "man vl3" sh -c "MANPAGER=cat MANWIDTH=80 man vl3 | grep -q 'index the mail waiting'"
  fi
  check "demo board from /usr/share/doc/vl3" \
    sh -c "sh /usr/share/doc/vl3/demo/run.sh '$WORK/deb-demo' && grep -q 'General chat' '$WORK/deb-demo/OPUS/Vlist.bbs'"
  check "the licence: debian/copyright in DEP-5 form, the MIT (Expat) text of LICENSE" sh -c "
    head -n 1 /usr/share/doc/vl3/copyright | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
    grep -qx 'License: Expat' /usr/share/doc/vl3/copyright &&
    grep -qx 'Copyright: 2027 The vl3 developers' /usr/share/doc/vl3/copyright &&
    grep -qx 'Copyright (c) 2027 The vl3 developers' LICENSE &&
    grep '^ ' /usr/share/doc/vl3/copyright | sed 's/^ //; s/^\\.\$//' | tr -s ' \\n' ' ' > '$WORK/expat' &&
    sed '1,4d' LICENSE | tr -s ' \\n' ' ' | cmp - '$WORK/expat'"

  units="vl3watch@.service vl3-compile@.service vl3-compile@.timer"
  for unit in $units; do
    check "$unit installed in /lib/systemd/system" cmp "contrib/systemd/$unit" "/lib/systemd/system/$unit"
  done
  check "no unit enabled or started by the package" \
    sh -c "! find /etc/systemd/system -name 'vl3*' | grep . && ! ls /run/systemd/system/vl3* 2>/dev/null"
  if ! command -v systemd-analyze >/dev/null 2>&1; then
    skip "the units: systemd-analyze is missing (Debian: apt-get install systemd)"
  else
    # An instance of each template, for the board "board"; the manual
    # pages are checked on their own.
    check "systemd-analyze verify, every unit clean" sh -c "
      systemd-analyze verify --man=no vl3watch@board.service vl3-compile@board.service \
        vl3-compile@board.timer >'$WORK/verify' 2>&1; rc=\$?; cat '$WORK/verify'; [ \$rc -eq 0 ] && ! [ -s '$WORK/verify' ]"
    for service in vl3watch@board.service vl3-compile@board.service; do
      check "systemd-analyze security: $service below 3.0" sh -c "
        systemd-analyze security --offline=yes --threshold=30 $service >'$WORK/security' 2>&1; rc=\$?
        tail -n 1 '$WORK/security'; [ \$rc -eq 0 ]"
    done
    check "the services run as no root" sh -c "
      for u in vl3watch@.service vl3-compile@.service; do grep -qx 'User=opus' /lib/systemd/system/\$u || exit 1; done"
  fi

  if ! command -v logrotate >/dev/null 2>&1; then
    skip "the logrotate file: logrotate is missing (Debian: apt-get install logrotate)"
  else
    check "logrotate -d /etc/logrotate.d/vl3" logrotate -d /etc/logrotate.d/vl3
    # The same entry on logs of its own, forced: a writer that keeps its
    # log open, as vl3watch does, goes on writing into the cut log.
    mkdir -p "$WORK/log"
    sed "s|/var/log/vl3|$WORK/log|" /etc/logrotate.d/vl3 > "$WORK/logrotate.conf"
    check "logrotate on a log held open by its writer" sh -c "
      exec 3>>'$WORK/log/vl3watch.log'
      echo before >&3
      logrotate -f -s '$WORK/logrotate.state' '$WORK/logrotate.conf' &&
      echo after >&3 &&
      [ \"\$(cat '$WORK/log/vl3watch.log.1')\" = before ] &&
      [ \"\$(cat '$WORK/log/vl3watch.log')\" = after ]"
  fi

  # contrib/cron/vl3 as cron runs it: each job line without its times and
  # its user field, through SHELL with only the file's own variables and
  # what cron sets (PATH=/usr/bin:/bin unless the file sets one), on a
  # board whose own copies log their runs while the vl3 and getvl3 on PATH
  # do not.  The board's paths and the log directory point into $WORK.
  CRON_C=$WORK/cron/c
  check "a board for the cron jobs" sh -c "
    sh /usr/share/doc/vl3/demo/run.sh --board-only '$CRON_C' &&
    cd '$CRON_C/OPUS' && vl3conf --setup . && vl3conf vl3 ActivateLog=yes && vl3conf getvl3 ActivateLog=yes"
  mkdir -p "$WORK/cron/log"
  sed -e "s|/srv/dosbox/c|$CRON_C|g" -e "s|/var/log/vl3|$WORK/cron/log|g" \
    /usr/share/doc/vl3/contrib/cron/vl3 > "$WORK/cron/vl3"
  cron_env=$(grep -E '^[A-Z_]+=' "$WORK/cron/vl3" | tr '\n' ' ')
  # cron_job PATTERN: the command of the job line (commented out or not)
  # whose command matches PATTERN, without the times and the user "opus".
  cron_job() {
    sed -n -E "s%^#?(@reboot|([^ ]+ +){5}) *opus +(.*$1.*)\$%\\3%p" "$WORK/cron/vl3"
  }
  # cron_run COMMAND: COMMAND as cron runs it for the user (here root).
  cron_run() { env -i HOME=/root LOGNAME=root PATH=/usr/bin:/bin $cron_env /bin/sh -c "$1"; }
  compile=$(cron_job '\./vl3 COMPILE')
  check "the cron file's nightly COMPILE is for the user opus and runs ./vl3" test -n "$compile"
  nightly_compile() {
    cron_run "$compile" && grep -q 'Compile Normal Termination' "$CRON_C/OPUS/VL3.LOG" &&
      grep -q 'COMPILING' "$WORK/cron/log/compile.log"
  }
  check "the nightly COMPILE under cron's environment runs the board's own vl3" nightly_compile
  watcher=$(cron_job 'vl3watch')
  check "the cron file's watcher is for the user opus" test -n "$watcher"
  # The watcher's start reports lines 1 and 2 with the board's getvl3,
  # which logs them; SIGTERM then ends it.  Each wait has a deadline.
  cron_run "$watcher" &
  watcher_pid=$!
  reports_logged() {
    for i in $(seq 100); do
      [ "$(cat "$CRON_C/OPUS/VL3.LOG" 2>/dev/null | grep -c 'GetMail Normal Termination')" -ge 2 ] && return 0
      kill -0 "$watcher_pid" 2>/dev/null || break
      sleep 0.1
    done
    cat "$WORK/cron/log/vl3watch.log"; return 1
  }
  check "the watcher under cron's environment runs the board's own getvl3" reports_logged
  kill -TERM "$watcher_pid" 2>/dev/null
  watcher_ended() {
    for i in $(seq 100); do
      kill -0 "$watcher_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$watcher_pid" 2>/dev/null; then kill -KILL "$watcher_pid"; return 1; fi
    grep -q 'line 1: getvl3 1: exit 0' "$WORK/cron/log/vl3watch.log"
  }
  check "the watcher ends on SIGTERM, its lines in its log" watcher_ended
  wait "$watcher_pid" 2>/dev/null

  check "dpkg --purge" dpkg --purge vl3
  check "nothing of the package is left" sh -c "! [ -e /usr/bin/vl3 ] && ! [ -e /usr/share/doc/vl3 ]"
fi

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
