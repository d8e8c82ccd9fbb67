#!/usr/bin/env bash
# Makes docs/report.png, the picture of an HTML report in the README: the test that reports the
# example batch saves what the engine shows of the report, offscreen.
# usage: tools/report-picture.sh
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES $STRAVENOR_TEST_PACKAGES
stravenor_build "$STRAVENOR_ROOT/build-test" --target tst_headlessreport -DBUILD_TESTING=ON >/dev/null
# As root, Qt WebEngine needs its sandbox off.
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
  STRAVENOR_REPORT_PICTURE="$STRAVENOR_ROOT/docs/report.png" \
  "$STRAVENOR_ROOT/build-test/tests/app/tst_headlessreport" reportOfTheExample >/dev/null
echo "$STRAVENOR_ROOT/docs/report.png"
