#!/usr/bin/env bash
# The README's GNU parallel recipe, run for real over the rows example: three processes, one
# shard and one JUnit report each. Every row must run in exactly one of them, and only the row
# that the example makes fail may fail.
# usage: parallel-shards.sh PROGRAM EXAMPLES_DIR WORK_DIR
set -euo pipefail
program=$1 examples=$2 work=$3

if ! command -v parallel >/dev/null; then
    echo "GNU parallel is not installed; skipped"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work"

status=0
parallel "$program" -headless -execute "$examples/offline-rows.txt" \
    -data "$examples/offline-rows.csv" -shard {}/3 -junit report-{}.xml ::: 1 2 3 \
    >parallel.out 2>&1 || status=$?
# parallel's status is the number of processes that failed: the one with row 4.
if [ "$status" -ne 1 ]; then
    cat parallel.out
    echo "parallel ended with $status, not 1 (one shard with a failed row)"
    exit 1
fi

# One line per test case: "NAME<tab>failed|ok", from all three reports.
for k in 1 2 3; do
    [ -s "report-$k.xml" ] || { echo "report-$k.xml was not written"; exit 1; }
done
cases=$(awk '
    /<testcase / {
        if (name != "") print name "\t" state
        match($0, /name="[^"]*"/)
        name = substr($0, RSTART + 6, RLENGTH - 7)
        state = "ok"
    }
    /<failure/ { state = "failed" }
    END { if (name != "") print name "\t" state }' report-1.xml report-2.xml report-3.xml | sort)
expected=$(printf '%s\n' "row 2: Ada Lovelace	ok" "row 3: Babbage, Charles	ok" \
    "row 4: Grace Hopper	failed" "row 5: Alan Turing	ok")
if [ "$cases" != "$expected" ]; then
    echo "the three reports hold:"
    echo "$cases"
    echo "expected every row once:"
    echo "$expected"
    exit 1
fi

# Each process says how its own share went; together they make the four rows.
for summary in "2 of 2 rows succeeded" "1 of 1 rows succeeded" "0 of 1 rows succeeded; failed rows: 4"; do
    if ! grep -qxF "$summary" parallel.out; then
        cat parallel.out
        echo "no process said \"$summary\""
        exit 1
    fi
done
echo "4 rows over 3 shards, each run once; row 4 failed as the example intends"
