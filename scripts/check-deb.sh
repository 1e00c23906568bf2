#!/usr/bin/env bash
# Builds the Debian package and the Windows zip, checks the package with lintian
# and the zip's contents, installs the package as a user would, converts a file
# with the installed tool, finds its manual page, and removes the package again.
# Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset package >/dev/null
deb=$(ls build/release/wavwrap_*.deb)
# Debian's own checks, as a reviewer of the package would run them.
lintian --fail-on error "$deb"
zip=build/release/wavwrap-$(dpkg-deb -f "$deb" Version)-windows-x86_64.zip
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  listed=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
  [ "$listed" = "wavwrap/ wavwrap/LICENSE wavwrap/README.md wavwrap/wavwrap.exe wavwrap/wavwrap.txt " ] ||
    { echo "check-deb: the Windows zip holds: $listed"; exit 1; }
  # The manual page as text a console shows: there, and with no typographic hyphen or minus.
  unpacked=$(mktemp -d)
  (cd "$unpacked" && cmake -E tar xf "$OLDPWD/$zip")
  if [ ! -s "$unpacked/wavwrap/wavwrap.txt" ] || grep -q $'\xe2\x80\x90\|\xe2\x88\x92' "$unpacked/wavwrap/wavwrap.txt"; then
    echo "check-deb: the zip's wavwrap.txt is empty or holds typographic hyphens"
    exit 1
  fi
  rm -rf "$unpacked"
fi
dpkg -i "$deb" >/dev/null
work=$(mktemp -d)
trap 'dpkg -r wavwrap >/dev/null; rm -rf "$work"' EXIT

printf 'abcd' >"$work/take.zdk"
(cd "$work" && wavwrap ZDK WAV 22050 16 2 4096 >/dev/null)
[ "$(stat -c %s "$work/take.WAV")" = 48 ] || { echo "check-deb: the installed wavwrap did not convert"; exit 1; }
man -w wavwrap >/dev/null || { echo "check-deb: no manual page installed"; exit 1; }
echo "check-deb: $deb passes lintian, installs and runs; $zip ($(stat -c %s "$zip") bytes) holds what it should"
