#!/usr/bin/env bash
# Builds the results-file benchmark in Release and runs it.
# usage: bench/run-results-bench.sh [rows] [values]
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES
stravenor_build "$STRAVENOR_ROOT/build-bench" --target bench_resultsfile >/dev/null
QT_QPA_PLATFORM=offscreen "$STRAVENOR_ROOT/build-bench/bench/results/bench_resultsfile" "$@"
