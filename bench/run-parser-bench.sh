#!/usr/bin/env bash
# Builds the script scanner benchmark in Release and runs it.
# usage: bench/run-parser-bench.sh [repetitions] [megabytes]
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES
stravenor_build "$STRAVENOR_ROOT/build-bench-parser" --target bench_parser -DBUILD_TESTING=OFF >/dev/null
"$STRAVENOR_ROOT/build-bench-parser/bench/parser/bench_parser" "$@"
