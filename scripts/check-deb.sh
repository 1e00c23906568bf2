#!/usr/bin/env bash
# Builds the Debian package, installs it as a user would, converts a file with the
# installed tool, finds its manual page, and removes the package again. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset package >/dev/null
deb=$(ls build/release/wavwrap_*.deb)
dpkg -i "$deb" >/dev/null
work=$(mktemp -d)
trap 'dpkg -r wavwrap >/dev/null; rm -rf "$work"' EXIT

printf 'abcd' >"$work/take.zdk"
(cd "$work" && wavwrap ZDK WAV 22050 16 2 4096 >/dev/null)
[ "$(stat -c %s "$work/take.WAV")" = 48 ] || { echo "check-deb: the installed wavwrap did not convert"; exit 1; }
man -w wavwrap >/dev/null || { echo "check-deb: no manual page installed"; exit 1; }
echo "check-deb: $deb installs and runs"
