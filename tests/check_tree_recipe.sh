#!/bin/sh
# Runs the README's recipe for a tree of folders, as written, on a small tree
# where one folder's run fails, one cannot be entered and one cannot take its
# log: every other folder must still be converted and keep its log, a folder
# with nothing to convert get none, and the last line name the three.
# $1: README.md; $2: the folder of the built wavwrap.
set -eu
readme=$1
# Under /tmp, which nobody can reach, whatever TMPDIR says.
work=$(mktemp -d /tmp/tree-recipe.XXXXXX)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
# Root enters any folder: the recipe then runs as nobody, with a copy of the
# tool that nobody can reach wherever the build lives.
mkdir "$work/bin"
cp "$2/wavwrap" "$work/bin/"
PATH=$work/bin:$PATH
export PATH

sed -n '/^<!-- tree recipe -->$/,/^<!-- end of tree recipe -->$/p' "$readme" |
  grep -v -e '^<!--' -e '^```' >"$work/recipe.sh" || true
[ -s "$work/recipe.sh" ] || { echo "no tree recipe between its markers in $readme"; exit 1; }

cd "$work"
days="01 02 03 04 05 06 07 08"
for day in $days; do
  mkdir -p "recordings/day$day"
  printf 'day %s, first take' "$day" >"recordings/day$day/take1.zdk"
  printf 'day %s, second take, longer' "$day" >"recordings/day$day/take2.ZDK"
done
mkdir recordings/notes
printf 'nothing to convert here' >recordings/notes/notes.txt
# A folder whose name ends with the suffix: its folder's run fails on it.
mkdir recordings/day03/broken.zdk
# Listed, but not to be entered.
chmod 0444 recordings/day05
# Converted, but no log can take the name a folder has.
mkdir recordings/day07/wavwrap.log

as_tester=
if [ "$(id -u)" = 0 ]; then
  chmod 0755 "$work"
  chown -R nobody "$work"
  as_tester=nobody
fi
run_recipe() {
  if [ -n "$as_tester" ]; then
    setpriv --reuid="$as_tester" --regid="$(id -g "$as_tester")" --clear-groups sh recipe.sh
  else
    sh recipe.sh
  fi
}
status=0
run_recipe >out.txt 2>err.txt || status=$?
faults=0
fault() { echo "$*"; faults=$((faults + 1)); }

[ "$status" -ne 0 ] || fault "the recipe ended with 0 although folders failed"
[ ! -s err.txt ] || fault "the recipe wrote to standard error: $(cat err.txt)"
# Runs side by side finish in any order.
last=$(tail -n 1 out.txt)
named=$(printf '%s\n' "${last#failed: }" | sed 's/; /\n/g' | sort)
expected="recordings/day03/wavwrap.log
recordings/day05 (cannot enter)
recordings/day07 (cannot write wavwrap.log)"
case $last in "failed: "*) ;; *) fault "last line: '$last'" ;; esac
[ "$named" = "$expected" ] || fault "last line: '$last', where it should name, in any order: $expected"
for day in $days; do
  folder=recordings/day$day
  case $day in
    05) continue ;;
    07) ;;
    *) [ -s "$folder/wavwrap.log" ] || fault "$folder has no log" ;;
  esac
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
for untouched in recordings recordings/notes recordings/day03/broken.zdk recordings/day07/wavwrap.log; do
  [ ! -e "$untouched/wavwrap.log" ] || fault "$untouched had nothing to convert, yet has a log"
done
if [ "$faults" -ne 0 ]; then
  echo "--- the recipe:"; cat recipe.sh; echo "--- its output:"; cat out.txt
  exit 1
fi
