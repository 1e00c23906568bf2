#!/usr/bin/env bash
# Checks the Windows zip as a user gets it: unpacked alone in an empty folder,
# its wavwrap.exe run under wine in a prefix of its own, new, where no DLL of
# the build machine's toolchain can be found. It must answer --version and
# convert a small folder to the very bytes the Linux build makes (its
# messages with CR LF, in whatever order wine lists the folder); its text
# files must have CR LF line ends, and its manual no word broken across lines.
# $1: the zip; $2: a Linux wavwrap of the same source; $3: the manual page.
set -euo pipefail
zip=$(realpath "$1")
linux_wavwrap=$(realpath "$2")
page=$(realpath "$3")

work=$(mktemp -d)
export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
# No folder of the build machine's DLLs on wine's search path.
unset WINEPATH
export XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
fail() {
  echo "check-windows-zip: $*"
  exit 1
}

mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
cd "$work/unzipped/wavwrap"
listed=$(find . -mindepth 1 | sort | tr '\n' ' ')
[ "$listed" = "./LICENSE.txt ./README.txt ./wavwrap.exe ./wavwrap.txt " ] || fail "the zip holds: $listed"

for text in LICENSE.txt README.txt wavwrap.txt; do
  [ -s "$text" ] || fail "$text is empty"
  # A line without its CR, or a last line without its end.
  if grep -q $'[^\r]$\|^$\|\r\r' "$text" || [ "$(tail -c 2 "$text" | od -An -c | tr -d ' ')" != '\r\n' ]; then
    fail "$text has a line end that is not CR LF"
  fi
done
if grep -q $'\xe2\x80\x90\|\xe2\x88\x92' wavwrap.txt; then fail "wavwrap.txt holds typographic hyphens"; fi
# The page read as UTF-8, its tables laid out: a message as the tool prints
# it, and no table's layout line left as text.
grep -q '使い方の例）' wavwrap.txt || fail "wavwrap.txt lacks the messages' Japanese, as UTF-8"
if grep -qE '^ *l( +l)+\.' wavwrap.txt; then fail "wavwrap.txt holds a table's layout line as text"; fi
# A line that ends in a hyphen may only break a word the page itself spells
# with one (44-byte); a word hyphenated by the typesetter (chan-nels) is not.
# (Which words groff breaks differs from version to version.)
while read -r joined; do
  grep -qF -- "$joined" "$page" || fail "wavwrap.txt breaks a word across lines: $joined"
done < <(awk '{ sub(/\r$/, "") }
  broken != "" { split($0, words, " "); print broken words[1] }
  { broken = match($0, /[^ ]*[[:alnum:]]-$/) ? substr($0, RSTART) : "" }' wavwrap.txt)

# What a machine without the toolchain lacks: its runtime's DLLs (lib*.dll).
if command -v x86_64-w64-mingw32-objdump >/dev/null; then
  imported=$(x86_64-w64-mingw32-objdump -p wavwrap.exe | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
  case " $imported" in *" lib"*) fail "wavwrap.exe needs DLLs Windows lacks: $imported" ;; esac
fi
wineboot -i >/dev/null 2>&1 || true
version=$(wine ./wavwrap.exe --version | tr -d '\r') || fail "wavwrap.exe --version failed: $version"
[ "$version" = "$("$linux_wavwrap" --version)" ] || fail "wavwrap.exe --version says: $version"

for tool in linux windows; do
  mkdir "$work/$tool"
  printf 'abcd' >"$work/$tool/take1.zdk"
  head -c 70000 /dev/zero | tr '\0' '\125' >"$work/$tool/take2.ZDK"
  printf 'not a take' >"$work/$tool/notes.txt"
done
(cd "$work/linux" && "$linux_wavwrap" ZDK WAV 22050 16 2 4096 >../linux.out)
(cd "$work/windows" && wine "$work/unzipped/wavwrap/wavwrap.exe" ZDK WAV 22050 16 2 4096 >../windows.out) ||
  fail "wavwrap.exe failed to convert: $(cat "$work/windows.out")"
# Its standard output is in text mode, as on Windows every program's is; and
# wine lists a folder in an order of its own.
cmp <(sed 's/$/\r/' "$work/linux.out" | sort) <(sort "$work/windows.out") ||
  fail "wavwrap.exe printed other lines than the Linux build, line ends aside: $(cat -v "$work/windows.out")"
for name in take1.WAV take2.WAV take1.zdk take2.ZDK notes.txt; do
  cmp "$work/linux/$name" "$work/windows/$name" || fail "wavwrap.exe made another $name than the Linux build"
done
[ "$(ls -A "$work/windows" | wc -l)" = 5 ] || fail "wavwrap.exe left: $(ls -A "$work/windows")"
echo "check-windows-zip: $(basename "$zip") unpacked alone runs under wine in a new prefix and converts as the Linux build does"
