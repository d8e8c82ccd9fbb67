#!/usr/bin/env bash
# Builds the window runner benchmark in Release and runs it offscreen.
# usage: bench/run-runner-bench.sh [repetitions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The benchmark links the test fixtures, which exist only with testing on.
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$root/build-bench" --parallel "$(nproc)" --target bench_runner >/dev/null
# As root, Qt WebEngine needs its sandbox off.
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
  "$root/build-bench/bench/runner/bench_runner" "$@"
