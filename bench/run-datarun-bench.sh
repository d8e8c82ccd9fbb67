#!/usr/bin/env bash
# Builds the data-row benchmark in Release and runs it offscreen.
# usage: bench/run-datarun-bench.sh          the table: 200 rows at -parallel 1, 2 and 4 and as
#                                            two shards side by side, a 2,000-row run at BEST
#                                            (default 2) and the fixed cost of a row
#        bench/run-datarun-bench.sh ARGS...  one run: [rows] [parallel] [K/N] or fixed [rows]
set -euo pipefail
STRAVENOR_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$STRAVENOR_ROOT/tools/setup.sh"

stravenor_install $STRAVENOR_PACKAGES
# The benchmark links the test fixtures, which exist only with testing on.
stravenor_build "$STRAVENOR_ROOT/build-bench" --target bench_datarun -DBUILD_TESTING=ON >/dev/null
BENCH="$STRAVENOR_ROOT/build-bench/bench/datarun/bench_datarun"
# As root, Qt WebEngine needs its sandbox off.
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1

# The transcript is a real run's work, but not what is read here.
one() { "$BENCH" "$@" >/dev/null; }

if [ $# -gt 0 ]; then
  one "$@"
  exit
fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in 1 2 4; do
  echo "== 200 rows, -parallel $n"
  one 200 "$n"
done
echo "== 200 rows, two processes of one lane each (-shard 1/2 and 2/2)"
start=$(date +%s%N)
one 200 1 1/2 2>"${TMPDIR:-/tmp}/shard1.$$" &
first=$!
one 200 1 2/2 2>"${TMPDIR:-/tmp}/shard2.$$" || true
wait "$first" || true
end=$(date +%s%N)
cat "${TMPDIR:-/tmp}/shard1.$$" "${TMPDIR:-/tmp}/shard2.$$"
# As the runs above count: from the first row's start to the last row's end, the slower shard.
awk '/^batch:/ { if ($2 > ms) ms = $2 } END { printf "both batches: %.2f rows/s\n", 200000 / ms }' \
  "${TMPDIR:-/tmp}/shard1.$$" "${TMPDIR:-/tmp}/shard2.$$"
rm -f "${TMPDIR:-/tmp}/shard1.$$" "${TMPDIR:-/tmp}/shard2.$$"
awk -v ms=$(((end - start) / 1000000)) \
  'BEGIN { printf "both: %d ms from start to end, %.2f rows/s (start-up included)\n", ms, 200000 / ms }'
echo "== 2000 rows, -parallel ${BEST:-2}"
one 2000 "${BEST:-2}"
echo "== fixed cost of a row"
one fixed 100
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
