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
# Names a shell's echo would mangle (\c ends its line, \n breaks it) stand
# for the folders that fail.
failing='day\c03'
locked='day\n05'
unloggable=day07
folders="day01 day02 $failing day04 $locked day06 $unloggable day08"
for day in $folders; do
  mkdir -p "recordings/$day"
  printf 'first take of %s' "$day" >"recordings/$day/take1.zdk"
  printf 'second take of %s, longer' "$day" >"recordings/$day/take2.ZDK"
done
mkdir recordings/notes
printf 'nothing to convert here' >recordings/notes/notes.txt
# Each folder as a run in it alone leaves it, log included.
cp -a recordings alone
for day in $folders; do (cd "alone/$day" && wavwrap ZDK WAV 22050 16 2 4096 >wavwrap.log); done
# A folder whose name ends with the suffix: its folder's run fails on it.
mkdir "recordings/$failing/broken.zdk"
# Listed, but not to be entered.
chmod 0444 "recordings/$locked"
# Converted, but no log can take the name a folder has.
mkdir "recordings/$unloggable/wavwrap.log"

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
expected=$(printf '%s\n' "recordings/$failing/wavwrap.log" "recordings/$locked (cannot enter)" \
  "recordings/$unloggable (cannot write wavwrap.log)" | sort)
case $last in "failed: "*) ;; *) fault "last line: '$last'" ;; esac
[ "$named" = "$expected" ] || fault "last line: '$last', where it should name, in any order: $expected"
for day in $folders; do
  names="take1.WAV take2.WAV wavwrap.log"
  case $day in
    "$locked") continue ;;
    "$failing") [ -s "recordings/$day/wavwrap.log" ] || fault "$day has no log"; continue ;;
    "$unloggable") names="take1.WAV take2.WAV" ;;
  esac
  for name in $names; do
    cmp -s "recordings/$day/$name" "alone/$day/$name" || fault "$day/$name is not what a run in that folder alone makes"
  done
done
for untouched in recordings recordings/notes "recordings/$failing/broken.zdk" "recordings/$unloggable/wavwrap.log"; do
  [ ! -e "$untouched/wavwrap.log" ] || fault "$untouched had nothing to convert, yet has a log"
done
if [ "$faults" -ne 0 ]; then
  echo "--- the recipe:"; cat recipe.sh; echo "--- its output:"; cat out.txt
  exit 1
fi
