#!/usr/bin/env bash
# Installs what is missing, builds with the tests, and runs them without a display.
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES $STRAVENOR_TEST_PACKAGES
stravenor_build "$STRAVENOR_ROOT/build-test" -DBUILD_TESTING=ON

export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
cd "$STRAVENOR_ROOT/build-test"
ctest --output-on-failure --timeout 600 "$@"
