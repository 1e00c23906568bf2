#!/usr/bin/env bash
# Times wavwrap beside cp (the limit for a byte copy) on data made here: one
# large source, and folders of many sources from 16 large to 20,000 tiny ones,
# on the project's own disk (warm, and cold with the sources dropped from the
# page cache before every timed run) and in memory (tmpfs). Each folder is
# timed against one cp call, cp run in parallel by xargs -P, and wavwrap as
# it comes, pinned to one CPU and to two, and against the limit: a minimal
# program (bench/minimal_copy.cc) that does only open, create, header, copy
# and close on every CPU, and keeps none of the tool's promises; the large
# source and the large files also against the portable build, with the usage
# example's buffer. The small folders are timed in memory once more with a
# busy loop on every CPU beside the run, as on a machine busy with other work.
#   bench/run.sh                 everything: a folder under build/ and one on /dev/shm
#   BENCH_DISK=/data BENCH_MEMORY=/dev/shm RUNS=3 LARGE_RUNS=3 bench/run.sh
#   BASELINE=/elsewhere/wavwrap bench/run.sh   another build timed in the same rounds, for a before and after
#   ONLY=rerun bench/run.sh      the rerun workload alone
# The rerun workload runs over destinations that exist, on the disk, warm and
# cold: each replaced file is flushed before its rename, so it is timed against
# the least that puts its data on the disk too, a run that flushes nothing
# followed by sync -f (the baseline's, where BASELINE is given), and cp over
# the copies followed by sync -f.
# Commands are timed in turn, round after round, so that a machine that slows
# down part-way slows every one alike; each program is the shell's exec, since
# a shell waiting on a many-threaded child was seen to add tens of ms to it.
# Before every timed run the disk is synced, so no run pays for the last one's
# writing. Not part of CI: timings depend on the machine and on what else it is doing.
set -euo pipefail

runs=${RUNS:-5}
large_runs=${LARGE_RUNS:-$runs}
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

disk_dir=${BENCH_DISK:-$root/build/bench}
memory_dir=${BENCH_MEMORY:-/dev/shm}
mkdir -p "$disk_dir"
cpus=$(nproc)
echo "bench: $cpus CPUs; about $(((large_mib + 1024) * 2 / 1024 + 1)) GiB in $disk_dir and as much in $memory_dir while it runs"

echo "bench: building the release binary and the portable one"
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
cmake --preset portable >/dev/null
cmake --build --preset portable --target wavwrap >/dev/null
wavwrap=$root/build/release/wavwrap
portable=$root/build/portable/wavwrap
minimal=$root/build/release/minimal_copy
"${CXX:-c++}" -O2 -std=c++20 -pthread "$root/bench/minimal_copy.cc" -o "$minimal"
time_interleaved=$root/bench/time_interleaved.py
evict=$root/bench/evict.py

disk=$(mktemp -d "$disk_dir/wavwrap-bench-XXXXXX")
memory=$(mktemp -d "$memory_dir/wavwrap-bench-XXXXXX")
results=$(mktemp -d)
busy_loops=()
trap 'kill "${busy_loops[@]}" 2>/dev/null || true; rm -rf "$disk" "$memory" "$results"' EXIT

# make_folder DIR COUNT BYTES: COUNT sources of BYTES random bytes each, and
# an empty folder beside it for cp's copies.
make_folder() {
  echo "bench: making $2 sources of $3 bytes in $1"
  mkdir -p "$1" "$1-cp"
  head -c "$(($2 * $3))" /dev/urandom | split -b "$3" -a 6 -d --additional-suffix=.ZDK - "$1/take"
  sync
}

# prepare DIR TEMPERATURE: what runs, untimed, before each timed run: no
# destinations, nothing left to write, and for "cold" no source in memory.
prepare() {
  local command="rm -f '$1'/*.WAV; find '$1-cp' -type f -delete; sync"
  [ "$2" = cold ] && command+="; '$evict' '$1'"
  echo "$command"
}

# time_folder DIR RESULT TEMPERATURE TITLE: the commands on one folder, into RESULT.json.
time_folder() {
  local dir=$1 out=$1-cp
  echo "bench: timing $4, $3"
  local extra=()
  if [ -n "${BASELINE:-}" ]; then
    extra+=("baseline" "cd $dir && exec $BASELINE ZDK WAV 22050 16 2 4096"
      "baseline, 1 CPU" "cd $dir && exec taskset -c 0 $BASELINE ZDK WAV 22050 16 2 4096"
      "baseline, 2 CPUs" "cd $dir && exec taskset -c 0,1 $BASELINE ZDK WAV 22050 16 2 4096")
  fi
  case $2 in *f16x64m) extra+=("portable build" "cd $dir && exec $portable ZDK WAV 22050 16 2 4096") ;; esac
  "$time_interleaved" "$results/$2.json" "$runs" "$(prepare "$dir" "$3")" \
    "wavwrap" "cd $dir && exec $wavwrap ZDK WAV 22050 16 2 4096" \
    "wavwrap, 1 CPU" "cd $dir && exec taskset -c 0 $wavwrap ZDK WAV 22050 16 2 4096" \
    "wavwrap, 2 CPUs" "cd $dir && exec taskset -c 0,1 $wavwrap ZDK WAV 22050 16 2 4096" \
    "${extra[@]}" \
    "limit: minimal program" "cd $dir && exec $minimal" \
    "cp" "cd $dir && exec cp -- *.ZDK $out/" \
    "cp, xargs -P $cpus" "cd $dir && printf '%s\\0' *.ZDK | xargs -0 -P $cpus -n 16 cp -t $out/"
}

# A spinning loop on every CPU while a command runs, as other work would be.
start_busy_loops() {
  busy_loops=()
  for _ in $(seq "$cpus"); do
    (while :; do :; done) &
    busy_loops+=($!)
  done
}
stop_busy_loops() {
  kill "${busy_loops[@]}" 2>/dev/null || true
  wait "${busy_loops[@]}" 2>/dev/null || true
  busy_loops=()
}

# time_rerun DIR RESULT TEMPERATURE TITLE: reruns over destinations made once
# beforehand, each timed run replacing every one, into RESULT.json.
time_rerun() {
  local dir=$1 out=$1-cp
  echo "bench: timing $4, every destination there, $3"
  (cd "$dir" && "$wavwrap" ZDK WAV 22050 16 2 4096 >/dev/null && cp -- *.ZDK "$out/")
  local command="sync"
  [ "$3" = cold ] && command+="; '$evict' '$dir'"
  local extra=()
  if [ -n "${BASELINE:-}" ]; then
    extra+=("baseline" "cd $dir && exec $BASELINE ZDK WAV 22050 16 2 4096"
      "baseline, then sync -f" "cd $dir && $BASELINE ZDK WAV 22050 16 2 4096 >/dev/null && exec sync -f ."
      "baseline, 1 CPU, then sync -f" "cd $dir && taskset -c 0 $BASELINE ZDK WAV 22050 16 2 4096 >/dev/null && exec sync -f .")
  fi
  "$time_interleaved" "$results/$2.json" "$runs" "$command" \
    "wavwrap" "cd $dir && exec $wavwrap ZDK WAV 22050 16 2 4096" \
    "wavwrap, 1 CPU" "cd $dir && exec taskset -c 0 $wavwrap ZDK WAV 22050 16 2 4096" \
    "wavwrap, then sync -f" "cd $dir && $wavwrap ZDK WAV 22050 16 2 4096 >/dev/null && exec sync -f ." \
    "${extra[@]}" \
    "cp" "cd $dir && exec cp -- *.ZDK $out/" \
    "cp, then sync -f" "cd $dir && cp -- *.ZDK $out/ && exec sync -f ."
}

peak_kib() { (cd "$1" && rm -f ./*.WAV && /usr/bin/time -f %M "$wavwrap" ZDK WAV 22050 16 2 "$2" 2>&1 >/dev/null | tail -n 1); }

# Where and how: the disk warm and cold, memory warm (tmpfs cannot drop its files).
settings=("disk warm" "disk cold" "memory warm")
place_of() { if [ "$1" = disk ]; then echo "$disk"; else echo "$memory"; fi; }

[ "${ONLY:-}" = rerun ] && settings=()
for setting in "${settings[@]}"; do
  read -r place temperature <<<"$setting"
  dir=$(place_of "$place")/large
  [ -d "$dir" ] || {
    mkdir -p "$dir" "$dir-cp"
    echo "bench: making one source of $large_mib MiB in $dir"
    head -c "$((large_mib << 20))" /dev/urandom >"$dir/big.ZDK"
    sync
  }
  echo "bench: timing one source of $large_mib MiB, $place, $temperature"
  "$time_interleaved" "$results/$place-$temperature-large.json" "$large_runs" "$(prepare "$dir" "$temperature")" \
    "wavwrap, buffer 4 KiB" "cd $dir && exec $wavwrap ZDK WAV 22050 16 2 4096" \
    "portable build, buffer 4 KiB" "cd $dir && exec $portable ZDK WAV 22050 16 2 4096" \
    ${BASELINE:+"baseline, buffer 4 KiB" "cd $dir && exec $BASELINE ZDK WAV 22050 16 2 4096"} \
    "cp" "exec cp $dir/big.ZDK $dir-cp/big.wav"
done
peaks=
if [ "${ONLY:-}" != rerun ]; then
  peaks="large:4096:$(peak_kib "$memory/large" 4096) large:16777216:$(peak_kib "$memory/large" 16777216)"
fi
rm -rf "$disk/large" "$disk/large-cp" "$memory/large" "$memory/large-cp"

folders=("f16x64m 16 $((64 << 20))" "f200x1m 200 $((1 << 20))" "f2000x4k 2000 4096" "f20000x512 20000 512")
titles=("16 sources of 64 MiB" "200 sources of 1 MiB" "2,000 sources of 4 KiB" "20,000 sources of 512 B")
for i in "${!folders[@]}"; do
  read -r name count bytes <<<"${folders[$i]}"
  [ "${ONLY:-}" = rerun ] && [ "$name" = f20000x512 ] && continue
  [ -d "$disk/$name" ] || make_folder "$disk/$name" "$count" "$bytes"
  for setting in "${settings[@]}"; do
    read -r place temperature <<<"$setting"
    dir=$(place_of "$place")/$name
    [ -d "$dir" ] || make_folder "$dir" "$count" "$bytes"
    time_folder "$dir" "$place-$temperature-$name" "$temperature" "${titles[$i]}, $place"
  done
  case $name in f2000x4k | f20000x512)
    if [ "${ONLY:-}" != rerun ]; then
      start_busy_loops
      time_folder "$memory/$name" "memory-busy-$name" busy "${titles[$i]}, memory, $cpus busy loops beside"
      stop_busy_loops
    fi
    ;;
  esac
  if [ "$name" != f20000x512 ]; then
    for temperature in warm cold; do
      time_rerun "$disk/$name" "rerun-$temperature-$name" "$temperature" "${titles[$i]}, disk"
    done
  fi
  [ "${ONLY:-}" = rerun ] || peaks+=" $name:4096:$(peak_kib "$memory/$name" 4096)"
  rm -rf "${disk:?}/$name" "${disk:?}/$name-cp" "${memory:?}/$name" "${memory:?}/$name-cp"
done

# Each ratio is the median of a round's time over cp's in the same round: the
# two ran back to back, under the same load.
python3 - "$results" "$peaks" "${titles[@]}" <<'PY'
import json, os, statistics, sys
results, peaks, titles = sys.argv[1], sys.argv[2].split(), sys.argv[3:]
def results_of(name):
    found = json.load(open(os.path.join(results, name + ".json")))["results"]
    cp = next(r["times"] for r in found if r["command"] == "cp")
    return {r["command"]: (r["median"], statistics.median(t / c for t, c in zip(r["times"], cp))) for r in found}
names = ["f16x64m", "f200x1m", "f2000x4k", "f20000x512"]
for temperature in ["warm", "cold"]:
    reruns = {n: results_of(f"rerun-{temperature}-{n}") for n in names[:3]
              if os.path.exists(os.path.join(results, f"rerun-{temperature}-{n}.json"))}
    if not reruns:
        continue
    print(f"\n| rerun, every destination there, disk, {temperature}: median (s), x one cp call | "
          + " | ".join(titles[:len(reruns)]) + " |")
    print("|---|" + "---:|" * len(reruns))
    for command in dict.fromkeys(c for n in reruns for c in reruns[n]):
        cells = [f"{reruns[n][command][0]:.3f} ({reruns[n][command][1]:.2f})" for n in reruns]
        print(f"| {command} | " + " | ".join(cells) + " |")
for setting in ["disk-warm", "disk-cold", "memory-warm", "memory-busy"]:
    where = setting.replace("-", ", ").replace("busy", "busy loops on every CPU")
    if os.path.exists(os.path.join(results, setting + "-large.json")):
        print(f"\n| one source of 1 GiB, {where} | median (s) | x cp |\n|---|---:|---:|")
        for command, (median, ratio) in results_of(setting + "-large").items():
            print(f"| {command} | {median:.3f} | {ratio:.2f} |")
    timed = [n for n in names if os.path.exists(os.path.join(results, f"{setting}-{n}.json"))]
    if not timed:
        continue
    table = {n: results_of(f"{setting}-{n}") for n in timed}
    print(f"\n| {where}: median (s), x one cp call | " + " | ".join(titles[names.index(n)] for n in timed) + " |")
    print("|---|" + "---:|" * len(timed))
    commands = list(dict.fromkeys(c for n in timed for c in table[n]))
    for command in commands:
        cells = [f"{table[n][command][0]:.3f} ({table[n][command][1]:.2f})" if command in table[n] else "" for n in timed]
        print(f"| {command} | " + " | ".join(cells) + " |")
print("\n| wavwrap peak memory, in memory | buffer | max RSS (KiB) |\n|---|---:|---:|")
for p in peaks:  # none with ONLY=rerun
    name, buffer, kib = p.split(":")
    print(f"| {name} | {buffer} | {kib} |")
PY
