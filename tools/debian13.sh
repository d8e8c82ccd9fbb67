#!/usr/bin/env bash
# Builds Stravenor and runs its tests inside a Debian 13 root (Qt 6.8), beside the host's own run.
# usage: tools/debian13.sh [--backports] [ctest arguments...]
#
# The root is made once with debootstrap from the archive the host's apt uses, kept outside the
# clone (STRAVENOR_DEBIAN13_ROOT, default /var/cache/stravenor/debian13-root) and brought up to
# date at most once a day. The source tree is bind-mounted at /src; the build goes to
# build-test-debian13. Needs root: as another user it says so and does nothing.
#
# --backports does the same in a second root whose Qt WebEngine comes from trixie-backports (the
# newest engine Debian 13 ships, on its own Qt 6.8): STRAVENOR_DEBIAN13_BACKPORTS_ROOT, default
# /var/cache/stravenor/debian13-backports-root, made as a copy of the first root when that one is
# there; the build goes to build-test-debian13-backports.
set -euo pipefail

SUITE=trixie
PLAIN_ROOT=${STRAVENOR_DEBIAN13_ROOT:-/var/cache/stravenor/debian13-root}
BACKPORTS=0
FLAVOUR=() # handed on to this script's own calls inside the namespace and the root
if [ "${1:-}" = --backports ]; then
    BACKPORTS=1
    FLAVOUR=(--backports)
    shift
fi
if [ $BACKPORTS = 1 ]; then
    ROOT=${STRAVENOR_DEBIAN13_BACKPORTS_ROOT:-/var/cache/stravenor/debian13-backports-root}
    LABEL="Debian 13 root with trixie-backports"
    BUILD_NAME="build-test-debian13-backports"
    EXTRA_SUITE=$SUITE-backports
else
    ROOT=$PLAIN_ROOT
    LABEL="Debian 13 root"
    BUILD_NAME="build-test-debian13"
    EXTRA_SUITE=
fi
COMPLETE=.stravenor-complete           # written last when the root is made
UPDATED=var/lib/stravenor-updated      # touched after each successful upgrade
CHROOT_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

say() {
    if [ $BACKPORTS = 1 ]; then
        echo "debian13 (backports): $*"
    else
        echo "debian13: $*"
    fi
}

# Brings every installed package of the engine's source to its trixie-backports version; the
# rest of Qt stays Debian 13's own. Nothing to do once they are there.
engine_from_backports() {
    local engine
    engine=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${source:Package}\n' |
        awk '$1 == "ii" && $3 == "qt6-webengine" { print $2 }')
    [ -n "$engine" ] || return 0
    # shellcheck disable=SC2086 # one word per package
    apt-get install -y -qq -t "$SUITE-backports" -o Dpkg::Options::=--force-confold \
        $engine >/dev/null
}

# Inside the root: install what setup.sh lists, upgrade when asked, then build and test.
# usage: debian13.sh [--backports] --in-root install|update|keep [ctest arguments...]
in_root() {
    local what=$1
    shift
    STRAVENOR_ROOT=/src
    . /src/tools/setup.sh
    # Finishes what a run cut short left half installed; nothing to do otherwise.
    dpkg --configure -a >/dev/null
    if [ "$what" = update ]; then
        # A mirror that cannot be reached today leaves the root as it was; tomorrow tries again.
        if apt-get update -qq >/dev/null &&
            apt-get -y -qq -o Dpkg::Options::=--force-confold dist-upgrade >/dev/null; then
            touch "/$UPDATED"
        else
            say "warning: could not bring the root up to date; testing it as it is" >&2
        fi
    fi
    stravenor_install $STRAVENOR_PACKAGES $STRAVENOR_TEST_PACKAGES
    if [ $BACKPORTS = 1 ]; then
        # A root just made or copied from the first has no lists of the backports suite yet.
        [ "$what" = install ] && apt-get update -qq >/dev/null
        engine_from_backports
    fi
    [ "$what" = install ] && return 0

    local build=/src/$BUILD_NAME
    # Kept in the root, so it lasts as long as the root does.
    STRAVENOR_CCACHE_DIR=/var/cache/stravenor-ccache
    stravenor_build "$build" -DBUILD_TESTING=ON
    . /etc/os-release
    echo "$LABEL ($PRETTY_NAME): $("$build/src/app/stravenor" -version | sed -n 2p)"
    export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
    cd "$build"
    ctest --output-on-failure --timeout 600 "$@"
}

# In a private mount namespace: whatever is mounted here vanishes with the last process, even
# one that is killed, and is never seen by the host (so removing a root never reaches /dev).
# usage: debian13.sh [--backports] --in-namespace ROOT SOURCE command...
in_namespace() {
    local root=$1 src=$2
    shift 2
    mounted=() # global: the EXIT trap reads it after this function has returned
    unmount_all() {
        local i
        for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
            umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
        done
    }
    trap unmount_all EXIT
    trap 'exit 130' INT TERM
    add_mount() {
        local target=$1
        shift
        mkdir -p "$target"
        mount "$@" "$target"
        mounted+=("$target")
    }
    add_mount "$root/proc" -t proc proc
    add_mount "$root/sys" -t sysfs sysfs
    add_mount "$root/dev" --bind /dev
    add_mount "$root/dev/pts" --bind /dev/pts
    # Chromium keeps its shared memory here; the root gets a tmpfs of its own.
    add_mount "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev shm
    add_mount "$root/src" --bind "$src"
    cp -L --remove-destination /etc/resolv.conf "$root/etc/resolv.conf"
    chroot "$root" /usr/bin/env -i HOME=/root PATH="$CHROOT_PATH" LANG=C.UTF-8 TERM=dumb \
        DEBIAN_FRONTEND=noninteractive CI="${CI:-}" "$@"
}

# Writes the host's mirrors, as "main URI" and "security URI" lines, read from apt's sources
# (one-line .list files and deb822 .sources files) for the host's own release.
# usage: host_mirrors CODENAME FILE...
host_mirrors() {
    local codename=$1
    shift
    [ $# -gt 0 ] || return 0
    awk -v cn="$codename" '
        function emit(uri, suite) {
            if (uri ~ /^cdrom:/) return
            sub(/\/+$/, "", uri)
            if (suite == cn && main == "") main = uri
            if (suite == cn "-security" && security == "") security = uri
        }
        function stanza(   i, j, nu, ns, u, s) {
            if (types ~ /(^|[ \t])deb([ \t]|$)/ && tolower(enabled) != "no") {
                nu = split(uris, u, /[ \t]+/)
                ns = split(suites, s, /[ \t]+/)
                for (i = 1; i <= nu; i++)
                    for (j = 1; j <= ns; j++)
                        if (u[i] != "" && s[j] != "") emit(u[i], s[j])
            }
            types = uris = suites = enabled = key = ""
        }
        FNR == 1 && deb822 { stanza() }
        FNR == 1 { deb822 = FILENAME ~ /\.sources$/ }
        !deb822 {
            line = $0
            sub(/#.*/, "", line)
            gsub(/\[[^]]*\]/, " ", line)
            n = split(line, f, /[ \t]+/)
            k = (f[1] == "") ? 2 : 1
            if (f[k] == "deb") emit(f[k + 1], f[k + 2])
            next
        }
        /^#/ { next }
        /^[ \t]*$/ { stanza(); next }
        /^[ \t]/ {
            if (key == "uris") uris = uris " " $0
            else if (key == "suites") suites = suites " " $0
            else if (key == "types") types = types " " $0
            next
        }
        {
            key = tolower($0)
            sub(/:.*/, "", key)
            value = $0
            sub(/^[^:]*:[ \t]*/, "", value)
            if (key == "types") types = value
            else if (key == "uris") uris = value
            else if (key == "suites") suites = value
            else if (key == "enabled") enabled = value
        }
        END {
            if (deb822) stanza()
            if (main != "") print "main " main
            if (security != "") print "security " security
        }' "$@"
}

# usage: write_sources ROOT MAIN_URI SECURITY_URI [EXTRA_SUITE]
write_sources() {
    local root=$1 main=$2 security=$3 extra=${4:-}
    rm -f "$root/etc/apt/sources.list"
    mkdir -p "$root/etc/apt/sources.list.d"
    {
        printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates%s\nComponents: main\n' \
            "$main" "$SUITE" "$SUITE" "${extra:+ $extra}"
        printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
        if [ -n "$security" ]; then
            printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' \
                "$security" "$SUITE"
            printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
        fi
    } >"$root/etc/apt/sources.list.d/debian.sources"
}

# Refuses to go on while anything is mounted below a folder about to be removed.
check_unmounted() {
    local dir
    for dir in "$@"; do
        if [ -e "$dir" ] && findmnt -rn -o TARGET | grep -q "^$(realpath "$dir")\(/\|$\)"; then
            say "something is still mounted under $dir; unmount it, then run this again" >&2
            exit 1
        fi
    done
}

# Sets main_uri and security_uri to the Debian archive the host's apt uses.
find_mirrors() {
    local codename=$1 sources=() f kind uri
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sources+=("$f")
    done
    main_uri='' security_uri=''
    while read -r kind uri; do
        case "$kind" in
        main) main_uri=$uri ;;
        security) security_uri=$uri ;;
        esac
    done < <(host_mirrors "$codename" "${sources[@]}")
    if [ -z "$main_uri" ]; then
        say "no Debian archive for '$codename' in this machine's apt sources; cannot make the root" >&2
        return 1
    fi
}

# A minimal Debian 13 in DIR, its log beside it in DIR.debootstrap.log.
# usage: bootstrap DIR
bootstrap() {
    local dir=$1
    # debootstrap mounts /proc and /sys in the new root; in a namespace of its own, a
    # debootstrap that is killed leaves nothing mounted.
    unshare --mount --propagation private -- \
        debootstrap --variant=minbase "$SUITE" "$dir" "$main_uri" \
        >"$dir.debootstrap.log" 2>&1 9>&- || {
        tail -n 20 "$dir.debootstrap.log" >&2
        say "debootstrap failed; the full log is $dir.debootstrap.log" >&2
        return 1
    }
    # Packages installed here must not start services.
    printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
    chmod 755 "$dir/usr/sbin/policy-rc.d"
}

host_codename() {
    if [ -r /etc/os-release ]; then
        (. /etc/os-release && echo "${VERSION_CODENAME:-}")
    fi
}

# For tools/image.sh: a minimal Debian 13 root with the host's archive in its sources, as an
# image base. DIR must not exist.
# usage: debian13.sh --make-base DIR
make_base() {
    local dir=$1
    [ "$(id -u)" -eq 0 ] || { say "debootstrap needs root" >&2; return 1; }
    find_mirrors "$(host_codename)"
    say "making $dir from $main_uri"
    bootstrap "$dir"
    write_sources "$dir" "$main_uri" "$security_uri"
}

main() {
    if [ "$(id -u)" -ne 0 ]; then
        say "making and entering the Debian 13 root needs root; not run here."
        return 0
    fi
    local codename
    codename=$(host_codename)
    if [ "$codename" = "$SUITE" ] && [ $BACKPORTS = 0 ]; then
        say "this machine is Debian 13 itself; the run above used it."
        return 0
    fi

    local here
    here=$(cd "$(dirname "$0")/.." && pwd)
    STRAVENOR_ROOT=$here
    . "$here/tools/setup.sh"
    stravenor_install debootstrap
    find_mirrors "$codename"

    # One run at a time per root: two would share its apt and its /src. What runs inside does
    # not inherit the lock (9>&-), so nothing left behind by a test can keep it.
    mkdir -p "$(dirname "$ROOT")"
    exec 9>"$ROOT.lock"
    if ! flock -n 9; then
        say "waiting for another run that uses $ROOT"
        flock 9
    fi

    local self=$here/tools/debian13.sh
    local start=$SECONDS
    if [ ! -e "$ROOT/$COMPLETE" ]; then
        # Made beside its final place and renamed when whole, so a run cut short is made again.
        local part=$ROOT.part
        check_unmounted "$ROOT" "$part"
        rm -rf --one-file-system "$ROOT" "$part"
        if [ $BACKPORTS = 1 ] && [ -e "$PLAIN_ROOT/$COMPLETE" ]; then
            # The first root has all but the engine: copying it is quicker than debootstrap. Its
            # lock keeps a run there from changing it while it is read.
            say "making $ROOT as a copy of $PLAIN_ROOT (once; later runs reuse it)"
            exec 8>"$PLAIN_ROOT.lock"
            if ! flock -n 8; then
                say "waiting for another run that uses $PLAIN_ROOT"
                flock 8
            fi
            check_unmounted "$PLAIN_ROOT"
            cp -a --one-file-system "$PLAIN_ROOT" "$part"
            exec 8>&-
            rm -f "$part/$COMPLETE"
        else
            say "making $ROOT from $main_uri (once; later runs reuse it)"
            bootstrap "$part"
        fi
        write_sources "$part" "$main_uri" "$security_uri" "$EXTRA_SUITE"
        unshare --mount --propagation private -- bash "$self" "${FLAVOUR[@]}" --in-namespace "$part" "$here" \
            bash /src/tools/debian13.sh "${FLAVOUR[@]}" --in-root install 9>&-
        touch "$part/$UPDATED" "$part/$COMPLETE"
        mv "$part" "$ROOT"
        say "root made in $(((SECONDS - start + 30) / 60)) min"
    fi

    write_sources "$ROOT" "$main_uri" "$security_uri" "$EXTRA_SUITE"
    local what=keep
    if [ -z "$(find "$ROOT/$UPDATED" -mmin -1440 2>/dev/null)" ]; then
        what=update
    fi
    unshare --mount --propagation private -- bash "$self" "${FLAVOUR[@]}" --in-namespace "$ROOT" "$here" \
        bash /src/tools/debian13.sh "${FLAVOUR[@]}" --in-root "$what" "$@" 9>&-
}

case "${1:-}" in
--in-root)
    shift
    in_root "$@"
    ;;
--in-namespace)
    shift
    in_namespace "$@"
    ;;
--make-base)
    shift
    make_base "$@"
    ;;
*) main "$@" ;;
esac
