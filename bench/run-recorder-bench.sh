#!/usr/bin/env bash
# Builds the recorder's selector benchmark in Release and runs it offscreen.
# usage: bench/run-recorder-bench.sh [repetitions]
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES
stravenor_build "$STRAVENOR_ROOT/build-bench-recorder" --target bench_recorder -DBUILD_TESTING=OFF >/dev/null
# As root, Qt WebEngine needs its sandbox off.
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
  "$STRAVENOR_ROOT/build-bench-recorder/bench/recorder/bench_recorder" "$@"
