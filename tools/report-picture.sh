#!/usr/bin/env bash
# Makes docs/report.png, the picture of an HTML report in the README: the test that reports the
# example batch saves what the engine shows of the report, offscreen.
# usage: tools/report-picture.sh
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_test_picture app/tst_headlessreport reportOfTheExample STRAVENOR_REPORT_PICTURE report
