#!/usr/bin/env bash
# Makes docs/recorder.png, the picture of the recording window in the README: the test that
# records a login saves what the window shows, offscreen.
# usage: tools/recorder-picture.sh
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES $STRAVENOR_TEST_PACKAGES
stravenor_build "$STRAVENOR_ROOT/build-test" --target tst_recorder -DBUILD_TESTING=ON >/dev/null
# As root, Qt WebEngine needs its sandbox off.
QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
  STRAVENOR_RECORDER_PICTURE="$STRAVENOR_ROOT/docs/recorder.png" \
  "$STRAVENOR_ROOT/build-test/tests/window/tst_recorder" pictureOfTheWindow >/dev/null
echo "$STRAVENOR_ROOT/docs/recorder.png"
