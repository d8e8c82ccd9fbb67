#!/usr/bin/env bash
# Builds the element search benchmark in Release and runs it offscreen.
# usage: bench/run-find-bench.sh [repetitions]
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES
# The benchmark links the test fixtures, which exist only with testing on.
stravenor_build "$STRAVENOR_ROOT/build-bench" --target bench_find -DBUILD_TESTING=ON >/dev/null
# As root, Qt WebEngine needs its sandbox off.
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
  "$STRAVENOR_ROOT/build-bench/bench/find/bench_find" "$@"
