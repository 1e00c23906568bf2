#!/usr/bin/env bash
# Cuts the power under a run, as far as a file system can tell: on ext4 or xfs
# in an image on a loop device, the shutdown ioctl with the log not flushed
# (xfs_io's shutdown, without -f), so whatever the journal had not written is
# lost, as at a power cut. Each round writes the destinations once and syncs
# them (the old files), then reruns over them with another rate (the new
# files) and cuts at a random moment from its start to 6 s past its end; with
# CUT=after-log, once it has ended and another file's fsync has forced the log
# (the renames are then on the disk, and data nobody flushed is not); with
# CUT=after-N, N seconds after it ended. PHASE=fresh cuts the first run
# instead, which makes new names (its files count as old). Then it mounts the
# image again and counts, for every name: absent, old, new, empty, partial (a
# prefix of either), zeroed (either, with zeros for some of its bytes), other;
# and sources changed, hidden temporaries left.
# Needs root, losetup, mkfs.ext4 or mkfs.xfs, and xfs_io (xfsprogs).
#
#   cut-power-at-random.sh WAVWRAP ext4|xfs ROUNDS
#
# Environment: CPUS=1 pins the runs to one CPU; SMALL=N and LARGE=M make N
# sources of 256 KiB and M of 32 MiB (200 and 4); AFTER=S spreads random cuts
# to S seconds past the run's end (6); CUT=random (the default),
# after-log or after-N, and PHASE=replace (the default) or fresh, as above.
# With CUT=after-log the run has ended whole before the cut: it must have
# succeeded, and every name must come back new.
# Ends with 1 where any name came back neither old nor new (for PHASE=fresh:
# neither absent nor old), or a source changed; with 77 where it cannot run here.
set -euo pipefail
wavwrap=$(realpath "$1")
file_system=$2
rounds=$3
small=${SMALL:-200}
large=${LARGE:-4}
cut=${CUT:-random}
phase=${PHASE:-replace}
after_ms=$((${AFTER:-6} * 1000))
usage() {
  echo "usage: [CPUS=1] [SMALL=N] [LARGE=M] [CUT=random|after-log|after-N] [PHASE=replace|fresh] $0 WAVWRAP ext4|xfs ROUNDS"
  exit 2
}
case $file_system in ext4 | xfs) ;; *) usage ;; esac
case $cut in random | after-log) ;; after-*) case ${cut#after-} in '' | *[!0-9]*) usage ;; esac ;; *) usage ;; esac
case $phase in replace | fresh) ;; *) usage ;; esac
case $rounds in '' | *[!0-9]*) usage ;; esac
# The cut run's rate: another than the old files' where it replaces them; where
# it makes new names, the old files are what it makes.
cut_rate=44100
[ "$phase" = fresh ] && cut_rate=22050

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root, for loop devices"
for tool in losetup:mount "mkfs.$file_system:$([ "$file_system" = xfs ] && echo xfsprogs || echo e2fsprogs)" xfs_io:xfsprogs; do
  command -v "${tool%%:*}" >/dev/null || skip "needs ${tool%%:*} (Debian: ${tool#*:})"
done
pin=()
[ "${CPUS:-}" = 1 ] && pin=(taskset -c 0)

work=$(mktemp -d)
mount_point=$work/mounted
loop=
run=
cleanup() {
  # Whatever stopped the script, nothing it made stays: no run, mount or loop device.
  set +e
  [ -n "$run" ] && kill -9 "$run" 2>/dev/null && wait "$run" 2>/dev/null
  mountpoint -q "$mount_point" 2>/dev/null && { umount "$mount_point" || umount -l "$mount_point"; }
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$mount_point" "$work/sources" "$work/old" "$work/new"

# The sources, and what each destination must be before and after the rerun,
# made once, in the temporary folder.
for ((i = 0; i < small + large; i++)); do
  size=$((i < small ? 256 << 10 : 32 << 20))
  head -c "$size" /dev/urandom >"$work/sources/take$i.zdk"
done
cp "$work/sources/"* "$work/old/"
cp "$work/sources/"* "$work/new/"
# A run that must succeed, uncut: its messages where it does not.
run_whole() {
  local folder=$1 rate=$2 messages
  shift 2
  messages=$(cd "$folder" && "$@" "$wavwrap" ZDK WAV "$rate" 16 2 4096) || {
    echo "a run in $folder that is not cut failed:"
    printf '%s\n' "$messages" | iconv -f CP932 2>/dev/null || printf '%s\n' "$messages"
    exit 1
  }
}
run_whole "$work/old" 22050 && rm "$work/old/"*.zdk
run_whole "$work/new" 44100 && rm "$work/new/"*.zdk
image_size=$(($(du -sm "$work/sources" | cut -f1) * 4 + 300))M

# A shut-down xfs may linger a moment past its umount, and would refuse the
# image again as a file system of the same UUID.
mount_options=()
[ "$file_system" = xfs ] && mount_options=(-o nouuid)
attach() {
  loop=$(losetup -f --show "$work/disk.img") || skip "no loop device to be had"
  if ! mount "${mount_options[@]}" "$loop" "$mount_point"; then
    [ "$round" = 1 ] && [ "$1" = fresh ] && skip "cannot mount a $file_system image"
    echo "round $round: the $file_system image does not mount again after the cut"
    exit 1
  fi
}
detach() {
  umount "$mount_point"
  losetup -d "$loop"
  loop=
  for ((tick = 0; tick < 50; tick++)); do
    [ -z "$(losetup -j "$work/disk.img")" ] && break
    sleep 0.1
  done
}

declare -A total
outcomes="absent old new empty partial zeroed other"
for outcome in $outcomes source-changed hidden-left; do total[$outcome]=0; done
rerun_ms=  # how long an uncut rerun takes, for the spread of the cuts

classify() {
  local name=$1 found=$mount_point/$1 size
  [ -e "$found" ] || { echo absent; return; }
  size=$(stat -c %s "$found")
  for reference in new old; do
    if cmp -s "$found" "$work/$reference/$name"; then echo "$reference"; return; fi
  done
  [ "$size" = 0 ] && { echo empty; return; }
  for reference in new old; do
    if [ "$size" -lt "$(stat -c %s "$work/$reference/$name")" ] && cmp -s -n "$size" "$found" "$work/$reference/$name"; then
      echo partial
      return
    fi
  done
  for reference in new old; do
    # Every byte that differs is a zero in the found file.
    if [ "$size" = "$(stat -c %s "$work/$reference/$name")" ] &&
      { cmp -l "$found" "$work/$reference/$name" || true; } | awk '$2 != 0 { exit 1 }'; then
      echo zeroed
      return
    fi
  done
  echo other
}

for ((round = 1; round <= rounds; round++)); do
  rm -f "$work/disk.img"
  truncate -s "$image_size" "$work/disk.img"
  "mkfs.$file_system" -q "$work/disk.img" >/dev/null 2>&1 || skip "mkfs.$file_system failed"
  attach fresh
  cp "$work/sources/"* "$mount_point/"
  sync -f "$mount_point"
  if [ -z "$rerun_ms" ]; then
    # One run uncut, as the cut one will run, to time it.
    [ "$phase" = replace ] && run_whole "$mount_point" 22050
    start=$(date +%s%N)
    run_whole "$mount_point" 22050 "${pin[@]}"
    rerun_ms=$((($(date +%s%N) - start) / 1000000))
    rm -f "$mount_point/"*.WAV
    sync -f "$mount_point"
  fi
  if [ "$phase" = replace ]; then
    run_whole "$mount_point" 22050 "${pin[@]}"
    sync -f "$mount_point"
  fi

  (cd "$mount_point" && exec "${pin[@]}" "$wavwrap" ZDK WAV "$cut_rate" 16 2 4096 >/dev/null 2>&1) &
  run=$!
  if [ "$cut" = after-log ]; then
    run_status=0
    wait "$run" || run_status=$?
    run=
    [ "$run_status" = 0 ] || { echo "round $round: the run ended with $run_status before the cut"; exit 1; }
    echo marker >"$mount_point/marker"
    xfs_io -c fsync "$mount_point/marker"
  elif [ "${cut#after-}" != "$cut" ]; then
    wait "$run" || true
    run=
    sleep "${cut#after-}"
  else
    sleep "$(awk -v ms=$((RANDOM * (rerun_ms + after_ms) / 32767)) 'BEGIN { printf "%.3f", ms / 1000 }')"
  fi
  xfs_io -x -c shutdown "$mount_point"
  # Every call on the file system fails from now on; a run still going ends.
  for ((tick = 0; tick < 100; tick++)); do
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$run" ]; then
    kill -9 "$run" 2>/dev/null || true
    wait "$run" 2>/dev/null || true
    run=
  fi
  detach
  attach again

  declare -A counts=()
  for outcome in $outcomes; do counts[$outcome]=0; done
  changed=0
  for ((i = 0; i < small + large; i++)); do
    outcome=$(classify "take$i.WAV")
    counts[$outcome]=$((counts[$outcome] + 1))
    cmp -s "$mount_point/take$i.zdk" "$work/sources/take$i.zdk" || changed=$((changed + 1))
  done
  total[source-changed]=$((total[source-changed] + changed))
  hidden=$(find "$mount_point" -maxdepth 1 -name '.wavwrap-*' | wc -l)
  total[hidden-left]=$((total[hidden-left] + hidden))
  line="round $round:"
  for outcome in $outcomes; do
    line+=" $outcome ${counts[$outcome]}"
    total[$outcome]=$((total[$outcome] + counts[$outcome]))
  done
  echo "$line source-changed $changed hidden $hidden"
  detach
done

line="$file_system, $rounds rounds${CPUS:+, $CPUS CPU}, $phase run cut $cut:"
for outcome in $outcomes source-changed hidden-left; do line+=" $outcome ${total[$outcome]}"; done
echo "$line"
lost=$((total[empty] + total[partial] + total[zeroed] + total[other]))
[ "$phase" = replace ] && lost=$((lost + total[absent]))
# Ended whole before the cut, a replacing run leaves no old file.
[ "$phase" = replace ] && [ "$cut" = after-log ] && lost=$((lost + total[old]))
[ "$lost" = 0 ] && [ "${total[source-changed]}" = 0 ]
