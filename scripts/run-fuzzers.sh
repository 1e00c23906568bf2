#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded number of inputs, starting
# from the seeds in fuzz/corpus. New finds go to a scratch folder, not the repo;
# an input that fails is kept in build/fuzz/.
#   scripts/run-fuzzers.sh            RUNS=200000 by default
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-200000}

cmake --workflow --preset fuzz >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for fuzzer in read_number_fuzzer map_name_fuzzer; do
  seeds=fuzz/corpus/${fuzzer%_fuzzer}
  mkdir "$scratch/$fuzzer"
  build/fuzz/$fuzzer -runs="$runs" -max_len=4096 -artifact_prefix=build/fuzz/ "$scratch/$fuzzer" "$seeds" 2>"$scratch/$fuzzer.log" || {
    tail -n 40 "$scratch/$fuzzer.log"
    echo "run-fuzzers: $fuzzer failed; the input is in the log above"
    exit 1
  }
  grep -E '^Done [0-9]+ runs' "$scratch/$fuzzer.log" | sed "s/^/$fuzzer: /"
done
