#!/usr/bin/env bash
# Times wavwrap beside cp (the limit for a byte copy) and, where installed, sox and
# ffmpeg, on data made here: one large source and many small ones.
#   bench/run.sh                      1 GiB source, 2000 sources of 4 KiB
#   LARGE_MIB=256 FILES=500 bench/run.sh
# Not part of CI: timings depend on the machine and on what else it is doing.
set -euo pipefail

large_mib=${LARGE_MIB:-1024}
file_count=${FILES:-2000}
file_kib=${FILE_KIB:-4}
runs=${RUNS:-10}
slow_runs=${SLOW_RUNS:-1}  # a loop of ffmpeg over 2000 files takes minutes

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
need hyperfine hyperfine
need python3 python3
[ -x /usr/bin/time ] || need /usr/bin/time time

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
wavwrap=$root/build/release/wavwrap

work=$(mktemp -d "${TMPDIR:-/tmp}/wavwrap-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/large" "$work/many" "$work/many-cp" "$work/out" "$work/out-many"
head -c "$((large_mib << 20))" /dev/urandom >"$work/large/big.ZDK"
head -c "$((file_count * file_kib * 1024))" /dev/urandom |
  split -b "$((file_kib * 1024))" -a 6 -d --additional-suffix=.ZDK - "$work/many/take"

have() { command -v "$1" >/dev/null; }
sox_args="-t raw -r 22050 -b 16 -c 2 -e signed-integer"
ffmpeg_args="-y -loglevel error -f s16le -ar 22050 -ac 2"

echo "# one source of $large_mib MiB"
large=(-n "wavwrap, buffer 4 KiB" "cd $work/large && $wavwrap ZDK WAV 22050 16 2 4096"
       -n "wavwrap, buffer 1 MiB" "cd $work/large && $wavwrap ZDK WAV 22050 16 2 1048576"
       -n "cp" "cp $work/large/big.ZDK $work/out/big.wav")
have sox && large+=(-n "sox" "sox $sox_args $work/large/big.ZDK $work/out/sox.wav")
have ffmpeg && large+=(-n "ffmpeg" "ffmpeg $ffmpeg_args -i $work/large/big.ZDK -c:a pcm_s16le $work/out/ffmpeg.wav")
hyperfine --style basic --warmup 2 --runs "$runs" --export-json "$work/large.json" "${large[@]}" >/dev/null

echo "# $file_count sources of $file_kib KiB"
many=(-n "wavwrap, buffer 4 KiB" "cd $work/many && $wavwrap ZDK WAV 22050 16 2 4096"
      -n "wavwrap, buffer 1 MiB" "cd $work/many && $wavwrap ZDK WAV 22050 16 2 1048576"
      -n "cp" "cp $work/many/*.ZDK $work/many-cp/")
hyperfine --style basic --warmup 2 --runs "$runs" --export-json "$work/many.json" "${many[@]}" >/dev/null
slow=()
loop() { echo "for f in $work/many/*.ZDK; do $1; done"; }
have sox && slow+=(-n "sox, one run per file" "$(loop "sox $sox_args \"\$f\" \"$work/out-many/\${f##*/}.wav\"")")
have ffmpeg && slow+=(-n "ffmpeg, one run per file" \
  "$(loop "ffmpeg $ffmpeg_args -i \"\$f\" -c:a pcm_s16le \"$work/out-many/\${f##*/}.wav\"")")
if ((${#slow[@]})); then
  hyperfine --style basic --runs "$slow_runs" --export-json "$work/slow.json" "${slow[@]}" >/dev/null
fi

peak_kib() { (cd "$1" && /usr/bin/time -f %M "$wavwrap" ZDK WAV 22050 16 2 "$2" 2>&1 >/dev/null | tail -n 1); }
peaks="$(peak_kib "$work/large" 4096) $(peak_kib "$work/large" 1048576) $(peak_kib "$work/many" 4096)"

python3 - "$work" "$peaks" <<'PY'
import json, os, sys
work, peaks = sys.argv[1], [int(p) for p in sys.argv[2].split()]
def table(title, *files):
    results = []
    for name in files:
        path = os.path.join(work, name)
        if os.path.exists(path):
            results += json.load(open(path))["results"]
    cp = next(r["median"] for r in results if r["command"] == "cp")
    print(f"\n{title}\n\n| command | median (s) | × cp |\n|---|---:|---:|")
    for r in results:
        print(f"| {r['command']} | {r['median']:.3f} | {r['median'] / cp:.2f} |")
table(f"One large source", "large.json")
table(f"Many small sources", "many.json", "slow.json")
print("\n| wavwrap peak memory | max RSS (KiB) |\n|---|---:|")
for label, kib in zip(["large source, buffer 4 KiB", "large source, buffer 1 MiB", "many sources, buffer 4 KiB"], peaks):
    print(f"| {label} | {kib} |")
PY
