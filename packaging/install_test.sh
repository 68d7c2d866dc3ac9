#!/bin/sh
# Installs the programs as a sysop would and checks the result:
#  1. `make install` into a staging directory, from a build directory of
#     its own that is configured as if GoogleTest were missing: no test is
#     built, every program is installed stripped, with every manual page,
#     the README, the demo script and contrib/; the installed programs
#     work, and the demo board runs from the installed documentation.
#  2. `make uninstall` removes exactly those files again.
#  3. The Debian package (`make deb`), installed with dpkg as root: `vl3
#     --version`, `man vl3` and the demo board from /usr/share/doc/vl3;
#     then it is purged again.  Skipped, with the reason, where that cannot
#     run (not root, or Debian's tools missing).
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
check "uninstall leaves only what was there before" \
  sh -c "[ \"\$(find '$STAGE' -type f)\" = '$STAGE/usr/bin/not-ours' ] && [ ! -e '$DOC' ]"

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
  if grep -rqs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/; then
    skip "man vl3: dpkg on this machine leaves out manual pages (/etc/dpkg/dpkg.cfg.d)"
  else
    check "man vl3" sh -c "MANPAGER=cat MANWIDTH=80 man vl3 | grep -q 'index the mail waiting'"
  fi
  check "demo board from /usr/share/doc/vl3" \
    sh -c "sh /usr/share/doc/vl3/demo/run.sh '$WORK/deb-demo' && grep -q 'General chat' '$WORK/deb-demo/OPUS/Vlist.bbs'"
  check "dpkg --purge" dpkg --purge vl3
  check "nothing of the package is left" sh -c "! [ -e /usr/bin/vl3 ] && ! [ -e /usr/share/doc/vl3 ]"
fi

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
