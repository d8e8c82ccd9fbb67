#!/usr/bin/env bash
# Installs what is missing, builds when needed, and starts Stravenor with the given arguments.
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES
stravenor_build "$STRAVENOR_ROOT/build" -DBUILD_TESTING=OFF >/dev/null

# Qt WebEngine's sandbox cannot run as root; ordinary users keep it.
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# Relative script paths are given from where the user stands.
args=()
expect_path=0
for a in "$@"; do
    if [ $expect_path -eq 1 ] && [ -e "$a" ]; then
        a=$(realpath "$a")
    fi
    expect_path=0
    case "$a" in -execute | -check) expect_path=1 ;; esac
    args+=("$a")
done
exec "$STRAVENOR_ROOT/build/src/app/stravenor" "${args[@]}"
