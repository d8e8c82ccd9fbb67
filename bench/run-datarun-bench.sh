#!/usr/bin/env bash
# Builds the data-row benchmark in Release and runs it offscreen.
# usage: bench/run-datarun-bench.sh [rows]
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES
# The benchmark links the test fixtures, which exist only with testing on.
stravenor_build "$STRAVENOR_ROOT/build-bench" --target bench_datarun -DBUILD_TESTING=ON >/dev/null
# As root, Qt WebEngine needs its sandbox off.
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
  "$STRAVENOR_ROOT/build-bench/bench/datarun/bench_datarun" "$@"
