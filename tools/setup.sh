# Sourced by run.sh and test.sh: installs what the build needs, then configures and builds.

STRAVENOR_PACKAGES="cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libgl-dev"
STRAVENOR_TEST_PACKAGES="clang libclang-rt-dev help2man dpkg-dev file parallel openssl ccache"

stravenor_missing_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    echo "${missing[@]}"
}

stravenor_install() {
    local missing
    missing=$(stravenor_missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Stravenor needs these packages. Install them, then run this again:" >&2
        echo "  sudo apt-get install -y $missing" >&2
        return 1
    fi
    echo "Installing: $missing"
    apt-get update -qq >/dev/null &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
}

# usage: stravenor_build BUILD_DIR [--target NAME] [extra cmake args...]
# With STRAVENOR_CCACHE_DIR set and ccache installed, compiles through a compiler cache kept
# there, shared by every clone: a test run rebuilds only what changed since the last one.
stravenor_build() {
    local dir=$1
    shift
    local target=()
    if [ "${1:-}" = --target ]; then
        target=(--target "$2")
        shift 2
    fi
    local launcher=
    if [ -n "${STRAVENOR_CCACHE_DIR:-}" ] && command -v ccache >/dev/null; then
        export CCACHE_DIR=$STRAVENOR_CCACHE_DIR CCACHE_BASEDIR=$STRAVENOR_ROOT
        export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-4G}
        launcher=ccache
    fi
    cmake -S "$STRAVENOR_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" "$@" >/dev/null &&
        cmake --build "$dir" --parallel "$(nproc)" "${target[@]}"
}

# usage: stravenor_test_picture TEST_PATH FUNCTION VARIABLE NAME
# Makes docs/NAME.png, a picture in the README: builds the test at TEST_PATH (under tests/, in
# build-test) and runs its FUNCTION offscreen, which saves what it shows where VARIABLE says.
stravenor_test_picture() {
    local test=$1 function=$2 variable=$3 name=$4
    stravenor_install $STRAVENOR_PACKAGES $STRAVENOR_TEST_PACKAGES
    stravenor_build "$STRAVENOR_ROOT/build-test" --target "$(basename "$test")" \
        -DBUILD_TESTING=ON >/dev/null
    # As root, Qt WebEngine needs its sandbox off.
    env QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
        "$variable=$STRAVENOR_ROOT/docs/$name.png" \
        "$STRAVENOR_ROOT/build-test/tests/$test" "$function" >/dev/null
    echo "$STRAVENOR_ROOT/docs/$name.png"
}
