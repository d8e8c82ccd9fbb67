#!/usr/bin/env bash
# Builds the HTML report benchmark in Release and runs it.
# usage: bench/run-report-bench.sh [rows] [folder to keep the report in]
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES
stravenor_build "$STRAVENOR_ROOT/build-bench" --target bench_htmlreport >/dev/null
# As root, Qt WebEngine needs its sandbox off.
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
  "$STRAVENOR_ROOT/build-bench/bench/report/bench_htmlreport" "$@"
