#!/usr/bin/env bash
# Installs what is missing, builds with the tests, and runs them without a display; then, as root
# on a machine that is not Debian 13 itself, runs them again inside a Debian 13 root (Qt 6.8).
# STRAVENOR_SKIP_DEBIAN13=1 leaves the second run out, except under CI.
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES $STRAVENOR_TEST_PACKAGES
stravenor_build "$STRAVENOR_ROOT/build-test" -DBUILD_TESTING=ON

export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
engine=$("$STRAVENOR_ROOT/build-test/src/app/stravenor" -version | sed -n 2p)
echo "This machine ($(. /etc/os-release && echo "$PRETTY_NAME")): $engine"
status=0
(cd "$STRAVENOR_ROOT/build-test" && ctest --output-on-failure --timeout 600 "$@") || status=1

if [ "${CI:-}" != true ] && [ "${STRAVENOR_SKIP_DEBIAN13:-}" = 1 ]; then
    echo "The run in Debian 13 is skipped (STRAVENOR_SKIP_DEBIAN13=1)."
else
    "$STRAVENOR_ROOT/tools/debian13.sh" "$@" || status=1
fi
exit $status
