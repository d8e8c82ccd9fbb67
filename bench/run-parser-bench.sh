#!/usr/bin/env bash
# Builds the script scanner benchmark in Release and runs it.
# usage: bench/run-parser-bench.sh [repetitions] [megabytes]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-bench" --parallel "$(nproc)" --target bench_parser >/dev/null
"$root/build-bench/bench/parser/bench_parser" "$@"
