#!/bin/sh
# SPDX-License-Identifier: MIT
# `make deb`: the Debian package, made by Debian's own tools (debhelper and
# dpkg-buildpackage) from a copy of the tree, so that nothing is built or
# written beside the source; then lintian checks it and any error fails.
#
#   sh packaging/make_deb.sh OUT-DIR
#
# The package lands in OUT-DIR as vl3_VERSION_ARCH.deb; OUT-DIR/vl3.deb
# names the newest one.
set -eu
cd "$(dirname "$0")/.."
OUT=${1:?usage: sh packaging/make_deb.sh OUT-DIR}

missing=""
for tool in dpkg-buildpackage dh fakeroot lintian cmake; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "deb: missing$missing (Debian: apt-get install dpkg-dev debhelper fakeroot lintian cmake)" >&2
  exit 1
fi

version=$(sed -n '1s/^vl3 (\([^)]*\)).*/\1/p' debian/changelog)
[ -n "$version" ] || { echo "deb: no version in debian/changelog" >&2; exit 1; }

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
SRC=$OUT/vl3-$version
rm -rf "$SRC"
mkdir -p "$SRC"
# The tree as it stands, without build directories or git's own files.
tar -cf - --exclude='./build' --exclude='./build-*' --exclude='./.git' --exclude='./obj-*' . |
  tar -C "$SRC" -xf -

(cd "$SRC" && dpkg-buildpackage -us -uc -b) > "$OUT/build.log" 2>&1 || {
  tail -n 40 "$OUT/build.log" >&2
  echo "deb: dpkg-buildpackage failed (whole log in $OUT/build.log)" >&2
  exit 1
}
arch=$(dpkg --print-architecture)
deb=$OUT/vl3_${version}_$arch.deb
[ -f "$deb" ] || { echo "deb: $deb was not made" >&2; exit 1; }
ln -sf "$(basename "$deb")" "$OUT/vl3.deb"
rm -rf "$SRC"

# lintian's own exit status also counts warnings on some releases: the
# errors ("E:" lines) decide, and the spelling tags down to the
# information level: a word lintian takes for a misspelling is ours to
# fix, or, where it is the programs' own message kept as it always read,
# overridden in debian/vl3.lintian-overrides with the reason.  (A binary's
# word can also be one that the compiler cut where it stores a text in
# pieces.)
lintian --display-info --info "$deb" > "$OUT/lintian.log" 2>&1 || true
cat "$OUT/lintian.log"
if grep -q '^E:' "$OUT/lintian.log"; then
  echo "deb: lintian reports errors" >&2
  exit 1
fi
if grep -q '^[EWI]: [^ ]* spelling-error' "$OUT/lintian.log"; then
  echo "deb: lintian finds a misspelling: fix the text, or override it in debian/vl3.lintian-overrides if it is the programs' own" >&2
  exit 1
fi
echo "deb: $deb"
