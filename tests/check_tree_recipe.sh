#!/bin/sh
# Runs the README's recipe for a tree of folders, as written, on a small tree
# where one folder fails: every other folder must still be converted, each
# keep its log, and the last line name the failed one.
# $1: README.md; $2: the folder of the built wavwrap.
set -eu
readme=$1
PATH=$(cd "$2" && pwd):$PATH
export PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sed -n '/^<!-- tree recipe -->$/,/^<!-- end of tree recipe -->$/p' "$readme" |
  grep -v -e '^<!--' -e '^```' >"$work/recipe.sh" || true
[ -s "$work/recipe.sh" ] || { echo "no tree recipe between its markers in $readme"; exit 1; }

cd "$work"
days="01 02 03 04 05 06 07 08 09 10 11 12"
for day in $days; do
  mkdir -p "recordings/day$day"
  printf 'day %s, first take' "$day" >"recordings/day$day/take1.zdk"
  printf 'day %s, second take, longer' "$day" >"recordings/day$day/take2.ZDK"
done
# A folder whose name ends with the suffix: its folder's run fails on it.
mkdir recordings/day03/broken.zdk

status=0
sh recipe.sh >out.txt 2>err.txt || status=$?
faults=0
fault() { echo "$*"; faults=$((faults + 1)); }

[ "$status" -ne 0 ] || fault "the recipe ended with 0 although a folder failed"
[ ! -s err.txt ] || fault "the recipe wrote to standard error: $(cat err.txt)"
last=$(tail -n 1 out.txt)
[ "$last" = "failed: recordings/day03/wavwrap.log" ] || fault "last line: '$last'"
for day in $days; do
  folder=recordings/day$day
  [ -s "$folder/wavwrap.log" ] || fault "$folder has no log"
  [ "$day" = 03 ] && continue
  for take in take1.zdk:take1.WAV take2.ZDK:take2.WAV; do
    source=$folder/${take%%:*}
    destination=$folder/${take##*:}
    if [ ! -f "$destination" ]; then
      fault "$destination is missing"
    elif [ "$(head -c 4 "$destination")" != RIFF ] || ! tail -c +45 "$destination" | cmp -s - "$source"; then
      fault "$destination is not a header and then $source"
    fi
  done
done
[ -s recordings/day03/broken.zdk/wavwrap.log ] || fault "the failing folder's subfolder was not run"
if [ "$faults" -ne 0 ]; then
  echo "--- the recipe:"; cat recipe.sh; echo "--- its output:"; cat out.txt
  exit 1
fi
