#!/usr/bin/env bash
# Builds the script scanner benchmark in Release and runs it.
# usage: bench/run-parser-bench.sh [repetitions] [megabytes]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build-bench-parser" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-bench-parser" --parallel "$(nproc)" --target bench_parser >/dev/null
"$root/build-bench-parser/bench/parser/bench_parser" "$@"
