#!/usr/bin/env bash
# Loads the image from the archive tools/image.sh wrote and runs the offline examples inside it
# (buildah run --isolation chroot: no container runtime needed), as a user of the image would.
# usage: tests/image/run-examples.sh [ARCHIVE]   (default: build-image/stravenor.oci.tar)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
archive=${1:-$here/build-image/stravenor.oci.tar}

if [ "$(id -u)" -ne 0 ]; then
    echo "image test: needs root here; not run."
    exit 0
fi
[ -s "$archive" ] || { echo "image test: no archive at $archive"; exit 1; }

failures=0
fail() {
    echo "image test: FAIL: $*"
    failures=$((failures + 1))
}

container=$(buildah from --quiet "oci-archive:$archive")
mnt=
cleanup() {
    [ -n "$mnt" ] && buildah umount "$container" >/dev/null 2>&1
    buildah rm "$container" >/dev/null 2>&1 || true
}
trap cleanup EXIT

# What a scheduler starts: the program as entry point, no display, not root.
inspect() { buildah inspect --type container --format "$1" "$container"; }
user=$(inspect '{{.OCIv1.Config.User}}')
entrypoint=$(inspect '{{range .OCIv1.Config.Entrypoint}}[{{.}}]{{end}}')
env=$(inspect '{{range .OCIv1.Config.Env}}{{.}}{{"\n"}}{{end}}')
[ "$user" = stravenor ] || fail "the image runs as '$user', not stravenor"
[ "$entrypoint" = '[/usr/bin/stravenor]' ] || fail "the entry point is $entrypoint"
grep -qxF QT_QPA_PLATFORM=offscreen <<<"$env" || fail "QT_QPA_PLATFORM=offscreen is not set: $env"

# Only what the program needs to run: no compiler, no build tools, no headers.
mnt=$(buildah mount "$container")
for path in usr/bin/c++ usr/bin/g++ usr/bin/gcc usr/bin/cmake usr/bin/make usr/include/c++ \
    usr/include/x86_64-linux-gnu/qt6 usr/include/qt6; do
    [ -e "$mnt/$path" ] && fail "the image holds /$path"
done
buildah umount "$container" >/dev/null
mnt=

# usage: in_image COMMAND...   (output and status of a command run inside, as the image's user)
in_image() {
    buildah run --isolation chroot -v "$here/examples:/examples:ro" "$container" -- "$@" 2>&1
}

out=$(in_image id -un) || true
[ "$out" = stravenor ] || fail "commands run as '$out', not stravenor"

out=$(in_image stravenor -version) || fail "-version failed: $out"
# Nothing but its two lines: the toolkit finds the locale it wants.
[ "$(wc -l <<<"$out")" -eq 2 ] || fail "-version printed more than its two lines: $out"
echo "Image ($archive): $(sed -n 2p <<<"$out")"
# The engine of trixie-backports, newer than Debian 13's own 6.8.
if ! [[ "$(sed -n 2p <<<"$out")" =~ ^Qt\ WebEngine\ 6\.([0-9]+)\. ]] || ((BASH_REMATCH[1] < 10)); then
    fail "the image's engine is not the one from trixie-backports: $out"
fi

status=0
out=$(in_image stravenor -headless -execute /examples/offline-form.txt) || status=$?
echo "--- offline-form.txt inside the image (exit $status)"
echo "$out"
[ "$status" -eq 0 ] || fail "the offline example ended with $status"
grep -qxF "Script /examples/offline-form.txt successfully executed!" <<<"$out" ||
    fail "the offline example did not say it succeeded"

status=0
out=$(in_image stravenor -headless -execute /examples/offline-rows.txt \
    -data /examples/offline-rows.csv) || status=$?
echo "--- offline-rows.txt with offline-rows.csv inside the image (exit $status)"
echo "$out"
[ "$status" -eq 1 ] || fail "the rows example ended with $status, not 1"
grep -qxF "3 of 4 rows succeeded; failed rows: 4" <<<"$out" ||
    fail "the rows example did not end with \"3 of 4 rows succeeded; failed rows: 4\""
for line in 2 3 5; do
    grep -qxF "$line	Script /examples/offline-rows.txt successfully executed!" <<<"$out" ||
        fail "row $line did not succeed"
done

# The README's Kubernetes Job, pod by pod: script and data in folders of their own, each shard
# writing its report into a mounted folder that the image's user may write to.
reports=$(mktemp -d)
chown 1000:1000 "$reports"
jobs_out=
# shellcheck disable=SC2016 # expanded by the shell inside the image, as in the Job
pod_command='exec stravenor -headless -execute /jobs/offline-rows.txt -data /data/offline-rows.csv'
# shellcheck disable=SC2016
pod_command+=' -shard $((JOB_COMPLETION_INDEX+1))/3 -junit /reports/report-$JOB_COMPLETION_INDEX.xml'
for index in 0 1 2; do
    status=0
    jobs_out+=$(buildah run --isolation chroot -e JOB_COMPLETION_INDEX=$index \
        -v "$here/examples:/jobs:ro" -v "$here/examples:/data:ro" -v "$reports:/reports" \
        "$container" -- sh -c "$pod_command" 2>&1) || status=$?
    # Only the shard with row 4 (the third data row, so the third shard) fails.
    [ "$status" -eq $((index == 2 ? 1 : 0)) ] || fail "the pod with index $index ended with $status"
done
names=$(cat "$reports"/report-*.xml 2>/dev/null | grep -o '<testcase name="[^"]*"' | sort | tr '\n' '|')
expected='<testcase name="row 2: Ada Lovelace"|<testcase name="row 3: Babbage, Charles"|'
expected+='<testcase name="row 4: Grace Hopper"|<testcase name="row 5: Alan Turing"|'
[ "$names" = "$expected" ] || fail "the three pods' reports hold ${names:-nothing}: $jobs_out"
echo "--- three pods of the Kubernetes Job wrote: $(cd "$reports" && echo report-*.xml)"
rm -rf "$reports"

if [ "$failures" -ne 0 ]; then
    echo "image test: $failures failed"
    exit 1
fi
echo "image test: passed"
