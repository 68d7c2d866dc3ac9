#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs every benchmark: sh bench/run.sh <build directory>.
build=${1:-build}
status=0
for b in "$(dirname "$0")"/*_bench.sh; do
  sh "$b" "$build" || status=1
done
exit $status
