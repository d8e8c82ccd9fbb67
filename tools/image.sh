#!/usr/bin/env bash
# Builds the image that Containerfile describes on this machine, where no image registry can be
# reached, and writes it as an OCI archive that `podman load -i` and `docker load -i` take.
# usage: tools/image.sh [ARCHIVE]        (default: build-image/stravenor.oci.tar)
#
# Its base is made from a minimal Debian 13 root (debootstrap, from the archive the host's apt
# uses, as the test roots are) and kept in buildah's storage as localhost/stravenor-base:trixie,
# made again at most once a day. buildah keeps the image's layers, so a build whose packages have
# not changed only builds the program again. Needs root: as another user it says so.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
archive=${1:-$here/build-image/stravenor.oci.tar}
BASE=localhost/stravenor-base:trixie
IMAGE=localhost/stravenor:latest
CACHE=${STRAVENOR_IMAGE_CACHE:-/var/cache/stravenor}
MADE=$CACHE/image-base.made # touched when the base is made

say() { echo "image: $*"; }

if [ "$(id -u)" -ne 0 ]; then
    say "building the image needs root here; not built."
    exit 0
fi
STRAVENOR_ROOT=$here
. "$here/tools/setup.sh"
stravenor_install buildah debootstrap

mkdir -p "$CACHE"
exec 9>"$CACHE/image.lock"
if ! flock -n 9; then
    say "waiting for another image build"
    flock 9
fi

start=$SECONDS
if ! buildah inspect --type image "$BASE" >/dev/null 2>&1 ||
    [ -z "$(find "$MADE" -mmin -1440 2>/dev/null)" ]; then
    root=$CACHE/image-base-root
    rm -rf --one-file-system "$root" "$root.debootstrap.log"
    "$here/tools/debian13.sh" --make-base "$root" 9>&-
    # As Debian's own slim images: no documentation, no lists, no cached packages.
    cat >"$root/etc/dpkg/dpkg.cfg.d/slim" <<'CFG'
path-exclude /usr/share/doc/*
path-include /usr/share/doc/*/copyright
path-exclude /usr/share/man/*
path-exclude /usr/share/info/*
path-exclude /usr/share/locale/*
path-include /usr/share/locale/locale.alias
CFG
    find "$root/usr/share/doc" -mindepth 1 -not -name copyright -not -type d -delete
    rm -rf "$root/usr/share/man"/* "$root/usr/share/info"/* "$root/var/lib/apt/lists"/* \
        "$root/var/cache/apt"/*.bin "$root/var/cache/apt/archives"/*.deb
    container=$(buildah from scratch)
    mnt=$(buildah mount "$container")
    cp -a "$root/." "$mnt/"
    buildah umount "$container" >/dev/null
    buildah config --cmd bash --env PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        "$container"
    buildah commit --quiet --rm "$container" "$BASE" >/dev/null
    rm -rf --one-file-system "$root"
    touch "$MADE"
    say "base $BASE made in $((SECONDS - start)) s"
fi

build_start=$SECONDS
previous=$(buildah images --quiet --no-trunc "$IMAGE" 2>/dev/null || true)
mkdir -p "$(dirname "$archive")"
log=$(dirname "$archive")/build.log
if ! buildah bud --isolation chroot --layers --build-arg "BASE=$BASE" \
    -f "$here/Containerfile" -t "$IMAGE" "$here" >"$log" 2>&1 9>&-; then
    tail -n 30 "$log" >&2
    say "the build failed; the full log is $log" >&2
    exit 1
fi
say "image $IMAGE built in $((SECONDS - build_start)) s"
# The image this build replaced; the layers the new one shares with it stay.
if [ -n "$previous" ] && [ "$previous" != "$(buildah images --quiet --no-trunc "$IMAGE")" ]; then
    buildah rmi "$previous" >/dev/null 2>&1 || true
fi

rm -f "$archive"
buildah push --quiet "$IMAGE" "oci-archive:$archive:stravenor:latest"
say "written to $archive ($(du -m "$archive" | cut -f1) MB)"
