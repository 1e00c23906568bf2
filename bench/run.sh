#!/usr/bin/env bash
# Times wavwrap beside cp (the limit for a byte copy) on data made here: one
# large source, and folders of many sources from 16 large to 20,000 tiny ones.
# Each folder is timed against one cp call, cp run in parallel by xargs -P, and
# wavwrap as it comes, pinned to one CPU and to two.
#   bench/run.sh                 everything, in a folder on /dev/shm
#   BENCH_DIR=/data RUNS=3 LARGE_RUNS=3 bench/run.sh
#   BASELINE=/elsewhere/wavwrap bench/run.sh   another build timed in the same rounds, for a before and after
# Commands are timed in turn, round after round, so that a machine that slows
# down part-way slows every one alike; each program is the shell's exec, since
# a shell waiting on a many-threaded child was seen to add tens of ms to it.
# Not part of CI: timings depend on the machine and on what else it is doing.
set -euo pipefail

runs=${RUNS:-15}
# One large copy is at cp's own speed, so the two differ by less than the
# noise of a shared machine: twice the rounds there.
large_runs=${LARGE_RUNS:-$((runs * 2))}
large_mib=${LARGE_MIB:-1024}
root=$(cd "$(dirname "$0")/.." && pwd)

need() {
  command -v "$1" >/dev/null && return
  if [ "$(id -u)" = 0 ]; then
    apt-get update -q >/dev/null && apt-get install -y -q "$2" >/dev/null
  else
    echo "bench: needs $1: sudo apt-get install $2" >&2
    exit 1
  fi
}
need python3 python3
[ -x /usr/bin/time ] || need /usr/bin/time time

# In memory by default: a virtual disk often calls itself rotating, and there
# wavwrap converts one file at a time, as it should on a real one.
bench_dir=${BENCH_DIR:-/dev/shm}
cpus=$(nproc)
echo "bench: $cpus CPUs; about $(( (large_mib + 1024 + 200 + 8 + 10) * 2 / 1024 + 1 )) GiB in $bench_dir while it runs"

echo "bench: building the release binary"
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
wavwrap=$root/build/release/wavwrap
time_interleaved=$root/bench/time_interleaved.py

work=$(mktemp -d "$bench_dir/wavwrap-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# make_folder NAME COUNT BYTES: COUNT sources of BYTES random bytes each.
make_folder() {
  echo "bench: making $2 sources of $3 bytes"
  mkdir -p "$work/$1" "$work/$1-cp"
  head -c "$(($2 * $3))" /dev/urandom | split -b "$3" -a 6 -d --additional-suffix=.ZDK - "$work/$1/take"
}

# time_folder NAME TITLE: the five commands on one folder, into NAME.json. Each
# run starts with no destinations, as a folder is converted for real.
time_folder() {
  local dir=$work/$1 out=$work/$1-cp
  echo "bench: timing $2"
  local baseline=()
  if [ -n "${BASELINE:-}" ]; then
    baseline=("baseline" "cd $dir && exec $BASELINE ZDK WAV 22050 16 2 4096"
      "baseline, 1 CPU" "cd $dir && exec taskset -c 0 $BASELINE ZDK WAV 22050 16 2 4096"
      "baseline, 2 CPUs" "cd $dir && exec taskset -c 0,1 $BASELINE ZDK WAV 22050 16 2 4096")
  fi
  "$time_interleaved" "$work/$1.json" "$runs" "rm -f $dir/*.WAV; find $out -type f -delete" \
    "wavwrap" "cd $dir && exec $wavwrap ZDK WAV 22050 16 2 4096" \
    "wavwrap, 1 CPU" "cd $dir && exec taskset -c 0 $wavwrap ZDK WAV 22050 16 2 4096" \
    "wavwrap, 2 CPUs" "cd $dir && exec taskset -c 0,1 $wavwrap ZDK WAV 22050 16 2 4096" \
    "${baseline[@]}" \
    "cp" "cd $dir && exec cp -- *.ZDK $out/" \
    "cp, xargs -P $cpus" "cd $dir && printf '%s\\0' *.ZDK | xargs -0 -P $cpus -n 16 cp -t $out/"
}

peak_kib() { (cd "$1" && rm -f ./*.WAV && /usr/bin/time -f %M "$wavwrap" ZDK WAV 22050 16 2 "$2" 2>&1 >/dev/null | tail -n 1); }

mkdir "$work/large" "$work/large-cp"
echo "bench: making one source of $large_mib MiB"
head -c "$((large_mib << 20))" /dev/urandom >"$work/large/big.ZDK"
echo "bench: timing one source of $large_mib MiB"
"$time_interleaved" "$work/large.json" "$large_runs" "rm -f $work/large/big.WAV $work/large-cp/big.wav" \
  "wavwrap, buffer 4 KiB" "cd $work/large && exec $wavwrap ZDK WAV 22050 16 2 4096" \
  "wavwrap, buffer 1 MiB" "cd $work/large && exec $wavwrap ZDK WAV 22050 16 2 1048576" \
  ${BASELINE:+"baseline, buffer 4 KiB" "cd $work/large && exec $BASELINE ZDK WAV 22050 16 2 4096"} \
  "cp" "exec cp $work/large/big.ZDK $work/large-cp/big.wav"
peaks="large:4096:$(peak_kib "$work/large" 4096) large:1048576:$(peak_kib "$work/large" 1048576)"
rm -rf "$work/large" "$work/large-cp"

folders=("f16x64m 16 $((64 << 20))" "f200x1m 200 $((1 << 20))" "f2000x4k 2000 4096" "f20000x512 20000 512")
titles=("16 sources of 64 MiB" "200 sources of 1 MiB" "2,000 sources of 4 KiB" "20,000 sources of 512 B")
for i in "${!folders[@]}"; do
  read -r name count bytes <<<"${folders[$i]}"
  make_folder "$name" "$count" "$bytes"
  time_folder "$name" "${titles[$i]}"
  peaks+=" $name:4096:$(peak_kib "$work/$name" 4096)"
  rm -rf "${work:?}/$name" "${work:?}/$name-cp"
done

# Each ratio is the median of a round's time over cp's in the same round: the
# two ran back to back, under the same load.
python3 - "$work" "$peaks" "${titles[@]}" <<'PY'
import json, os, statistics, sys
work, peaks, titles = sys.argv[1], sys.argv[2].split(), sys.argv[3:]
def results(name):
    found = json.load(open(os.path.join(work, name + ".json")))["results"]
    cp = next(r["times"] for r in found if r["command"] == "cp")
    return {r["command"]: (r["median"], statistics.median(t / c for t, c in zip(r["times"], cp))) for r in found}
print("\n| one source of 1 GiB | median (s) | x cp |\n|---|---:|---:|")
for command, (median, ratio) in results("large").items():
    print(f"| {command} | {median:.3f} | {ratio:.2f} |")
names = ["f16x64m", "f200x1m", "f2000x4k", "f20000x512"]
table = {n: results(n) for n in names}
print("\n| median (s), x one cp call | " + " | ".join(titles) + " |")
print("|---|" + "---:|" * len(names))
for command in table[names[0]]:
    cells = [f"{table[n][command][0]:.3f} ({table[n][command][1]:.2f})" for n in names]
    print(f"| {command} | " + " | ".join(cells) + " |")
print("\n| wavwrap peak memory | buffer | max RSS (KiB) |\n|---|---:|---:|")
for p in peaks:
    name, buffer, kib = p.split(":")
    print(f"| {name} | {buffer} | {kib} |")
PY
