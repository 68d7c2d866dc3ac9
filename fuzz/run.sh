#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang into a build directory (default
# build-fuzz) and runs each for FUZZ_SECONDS seconds (default 20), up to
# FUZZ_JOBS (the processor count) at once, from the seed corpora in
# fuzz/corpus/<target>/.  New inputs found
# on the way go to <build>/fuzz-work/<target>/, never into the repository;
# a crashing input lands in <build>/fuzz-artifacts/.  Exit status: 0 when
# every target ran its time without a finding.
#
#   sh fuzz/run.sh [build-dir] [seconds]
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-${BUILD:-build-fuzz}}
SECONDS_EACH=${2:-${FUZZ_SECONDS:-20}}
TARGETS="opus_files index_files caller_lookup message_reader display_file install_companion dos_path keyboard conf_import index_report standin_request status_record"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is needed (libFuzzer); install clang" >&2
  exit 1
fi
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DVL3_FUZZ=ON -DVL3_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" --target fuzz_targets

# The targets change directory: every path they are given is absolute.
BUILD=$(cd "$BUILD" && pwd)
SRC=$(pwd)
mkdir -p "$BUILD/fuzz-artifacts" "$BUILD/fuzz-logs"
# As many targets at once as there are processors, so that each gets a
# processor of its own for its whole time.
JOBS=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
failed=""
report() {
  t=$1
  if wait "$2"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$BUILD/fuzz-logs/$t.log")
    echo "fuzz $t: ${SECONDS_EACH}s, ${runs:-?} inputs, no finding"
  else
    echo "fuzz $t: FINDING (log $BUILD/fuzz-logs/$t.log)"
    grep -E "broken:|ERROR:|SUMMARY:" "$BUILD/fuzz-logs/$t.log" | head -5 || true
    failed="$failed $t"
  fi
}
running=""
for t in $TARGETS; do
  mkdir -p "$BUILD/fuzz-work/$t"
  "$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$BUILD/fuzz-artifacts/$t-" "$BUILD/fuzz-work/$t" "$SRC/fuzz/corpus/$t" \
    >"$BUILD/fuzz-logs/$t.log" 2>&1 &
  running="$running $t:$!"
  if [ "$(echo $running | wc -w)" -ge "$JOBS" ]; then
    for job in $running; do report "${job%%:*}" "${job##*:}"; done
    running=""
  fi
done
for job in $running; do report "${job%%:*}" "${job##*:}"; done
if [ -n "$failed" ]; then
  echo "fuzz: findings in$failed" >&2
  exit 1
fi
