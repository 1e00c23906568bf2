#!/usr/bin/env bash
# Kills wavwrap.exe under wine at random moments and counts what each kill
# left behind: hidden temporaries (the next run removes them), temporaries a
# user would see, and destinations left hidden. Wine keeps a file's DOS
# attributes in its user.DOSATTRIB extended attribute, read here directly.
# Not part of CI: it takes minutes. Needs the windows preset built. The
# prefix is made and its server started, and the tool run once, before the
# first kill, so that no kill lands while wine boots; fewer than half the
# kills landing part-way through a run fails it, as it measured nothing.
# With SIGNAL=INT each stop is a Ctrl-C, which the tool takes: then a run that
# has not ended 20 s later is a hang, killed and counted. Where a stop left
# temporaries, the tool runs once more there, and any it keeps are counted.
# Any hang, or any temporary the next run keeps, fails the script.
#   scripts/kill-at-random-under-wine.sh [RUNS]
#   SIGNAL=INT scripts/kill-at-random-under-wine.sh 500
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-100}
build=$root/build/windows
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
export XDG_CONFIG_HOME=$build/wine-home/config XDG_DATA_HOME=$build/wine-home/data XDG_CACHE_HOME=$build/wine-home/cache
[ -x "$build/wavwrap.exe" ] || { echo "build the windows preset first" >&2; exit 1; }
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
wineserver -p60 || true  # one already running serves as well
wine "$build/wavwrap.exe" --version >/dev/null
folder=$(mktemp -d /dev/shm/wavwrap-kills-XXXXXX)
trap 'rm -rf "$folder"' EXIT

python3 - "$build/wavwrap.exe" "$folder" "$runs" "${SIGNAL:-KILL}" <<'PYTHON'
import collections, os, random, shutil, signal, subprocess, sys, time

exe, folder, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
stop = getattr(signal, "SIG" + sys.argv[4])
HIDDEN = 0x2

def hidden(path):
    try:
        return int(os.getxattr(path, "user.DOSATTRIB").split(b"\0")[0], 16) & HIDDEN != 0
    except OSError:
        return False

def make_folder():
    shutil.rmtree(folder)
    os.mkdir(folder)
    for i in range(300):
        with open(os.path.join(folder, f"s{i}.ZDK"), "wb") as f:
            f.write(os.urandom(random.randrange(100, 20000)))
    for i in range(3):
        with open(os.path.join(folder, f"big{i}.ZDK"), "wb") as f:
            f.write(os.urandom(24 << 20))

def start():
    return subprocess.Popen(["wine", exe, "ZDK", "WAV", "22050", "16", "2", "4096"], cwd=folder,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

random.seed(7)
# The kills spread over how long a whole run takes here, wine's start included.
lengths = []
for _ in range(3):
    make_folder()
    began = time.monotonic()
    start().wait()
    lengths.append(time.monotonic() - began)
length = sorted(lengths)[1]
print(f"a whole run: {length:.2f} s", flush=True)
totals = {"runs": 0, "killed part-way": 0, "hidden temporaries": 0, "visible temporaries": 0,
          "hidden destinations": 0, "hangs": 0, "kept by the next run": 0}
statuses = collections.Counter()
for run in range(runs):
    make_folder()
    tool = start()
    time.sleep(random.uniform(0.1, 0.9) * length)
    tool.send_signal(stop)
    try:
        tool.wait(timeout=20)
    except subprocess.TimeoutExpired:
        totals["hangs"] += 1
        print(f"run {run}: no end 20 s after the stop", flush=True)
        tool.kill()
        tool.wait()
    statuses[tool.returncode] += 1
    # Wine closes the process's handles, and a file marked to vanish with
    # them goes, a while after its end is seen: read once it holds still.
    seen, ended = None, time.monotonic()
    still_since = ended
    while time.monotonic() - still_since < 1 and time.monotonic() - ended < 10:
        now = sorted(os.listdir(folder))
        if now != seen:
            seen, still_since = now, time.monotonic()
        time.sleep(0.1)
    totals["runs"] += 1
    names = os.listdir(folder)
    destinations = sum(name.endswith(".WAV") for name in names)
    totals["killed part-way"] += 0 < destinations < 303
    for name in names:
        path = os.path.join(folder, name)
        if name.startswith(".wavwrap-"):
            totals["hidden temporaries" if hidden(path) else "visible temporaries"] += 1
            if not hidden(path):
                print(f"run {run}: visible {name}, {os.path.getsize(path)} bytes, status {tool.returncode}",
                      flush=True)
        elif name.endswith(".WAV") and hidden(path):
            totals["hidden destinations"] += 1
    if any(name.startswith(".wavwrap-") for name in names):
        start().wait()
        totals["kept by the next run"] += sum(name.startswith(".wavwrap-") for name in os.listdir(folder))
for key, value in totals.items():
    print(f"{key}: {value}")
print("statuses:", ", ".join(f"{status}: {count}" for status, count in sorted(statuses.items())))
if totals["killed part-way"] * 2 < totals["runs"]:
    sys.exit(f"only {totals['killed part-way']} of {totals['runs']} kills landed part-way through a run")
kept = totals["kept by the next run"] + totals["hidden destinations"]
if totals["hangs"] > 0 or kept > 0:
    sys.exit(f"{totals['hangs']} hangs, {kept} files the next run kept")
PYTHON
