#!/usr/bin/env bash
# Installs what is missing, builds with the tests, and runs them without a display; then, as root
# on a machine that is not Debian 13 itself, runs them again inside a Debian 13 root (Qt 6.8) and
# inside one with Qt WebEngine from trixie-backports, and builds the image and runs the examples
# in it. Prints each engine, and fails when any run fails.
# STRAVENOR_SKIP_DEBIAN13=1 leaves both Debian 13 runs out, STRAVENOR_SKIP_BACKPORTS=1 the second
# of them, STRAVENOR_SKIP_IMAGE=1 the image; under CI (CI=true) nothing is left out.
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

start=$SECONDS
logs=$STRAVENOR_ROOT/build-test/runs
summary=()
status=0

# usage: step NAME ENGINE_PREFIX command...   (runs it, keeps its output, notes the result)
step() {
    local name=$1 prefix=$2 begin=$SECONDS result=passed engine
    shift 2
    "$@" 2>&1 | tee "$logs/$name.log" || result=FAILED
    [ "$result" = passed ] || status=1
    engine=$(grep -m1 "^$prefix" "$logs/$name.log" || echo "$name")
    summary+=("$engine: $result in $(((SECONDS - begin + 30) / 60)) min")
}

skipped() {
    [ "${CI:-}" != true ] && [ "${!1:-}" = 1 ]
}

native() {
    local engine
    engine=$("$STRAVENOR_ROOT/build-test/src/app/stravenor" -version | sed -n 2p)
    echo "This machine ($(. /etc/os-release && echo "$PRETTY_NAME")): $engine"
    (cd "$STRAVENOR_ROOT/build-test" && ctest --output-on-failure --timeout 600 "$@")
}

image() {
    [ "$(id -u)" -eq 0 ] || { echo "The image is built and tried as root only; not here."; return 0; }
    "$STRAVENOR_ROOT/tools/image.sh" && "$STRAVENOR_ROOT/tests/image/run-examples.sh"
}

stravenor_install $STRAVENOR_PACKAGES $STRAVENOR_TEST_PACKAGES
# As root, the compiler cache is kept beside the Debian 13 roots (each root keeps its own).
if [ "$(id -u)" -eq 0 ]; then
    export STRAVENOR_CCACHE_DIR=${STRAVENOR_CCACHE_DIR:-/var/cache/stravenor/ccache}
fi
stravenor_build "$STRAVENOR_ROOT/build-test" -DBUILD_TESTING=ON
mkdir -p "$logs"

export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
step native "This machine" native "$@"

if skipped STRAVENOR_SKIP_DEBIAN13; then
    echo "The runs in Debian 13 are skipped (STRAVENOR_SKIP_DEBIAN13=1)."
else
    step debian13 "Debian 13 root (" "$STRAVENOR_ROOT/tools/debian13.sh" "$@"
    if skipped STRAVENOR_SKIP_BACKPORTS; then
        echo "The run with trixie-backports is skipped (STRAVENOR_SKIP_BACKPORTS=1)."
    else
        step debian13-backports "Debian 13 root with trixie-backports" \
            "$STRAVENOR_ROOT/tools/debian13.sh" --backports "$@"
    fi
fi

if skipped STRAVENOR_SKIP_IMAGE; then
    echo "The image is skipped (STRAVENOR_SKIP_IMAGE=1)."
else
    step image "Image" image
fi

echo
printf '%s\n' "${summary[@]}"
echo "All runs took $(((SECONDS - start + 30) / 60)) min."
exit $status
