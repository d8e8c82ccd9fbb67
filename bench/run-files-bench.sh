#!/usr/bin/env bash
# Builds the download and upload benchmark in Release and runs it offscreen.
# usage: bench/run-files-bench.sh [MiB]   (default 100)
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES curl
stravenor_build "$STRAVENOR_ROOT/build-bench" --target bench_files >/dev/null
# As root, Qt WebEngine needs its sandbox off.
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
  "$STRAVENOR_ROOT/build-bench/bench/files/bench_files" "$@"
