#!/usr/bin/env bash
# A few power cuts under a replacing rerun, on ext4 and xfs: once the log is
# forced after the run, which leaves every replaced name empty where the
# files were not flushed before their renames, and at random moments. Every
# name must come back old or new. $1: the wavwrap to run; 77 where no cut can
# be made here.
set -u
script=$(dirname "$0")/../scripts/cut-power-at-random.sh
status=0
ran=0
for file_system in ext4 xfs; do
  for cut in after-log random; do
    # Random cuts within the run itself, which is short here.
    out=$(SMALL=40 LARGE=1 AFTER=0 CUT=$cut bash "$script" "$1" "$file_system" 2)
    case $? in
      0) tail -n 1 <<<"$out"; ran=1 ;;
      77) echo "$out" ;;
      *) echo "$out"; status=1; ran=1 ;;
    esac
  done
done
# Skipped only where no round could run at all.
[ "$ran" = 1 ] || exit 77
exit "$status"
