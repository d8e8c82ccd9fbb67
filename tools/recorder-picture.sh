#!/usr/bin/env bash
# Makes docs/recorder.png, the picture of the recording window in the README: the test that
# records a login saves what the window shows, offscreen.
# usage: tools/recorder-picture.sh
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_test_picture window/tst_recorder pictureOfTheWindow STRAVENOR_RECORDER_PICTURE recorder
