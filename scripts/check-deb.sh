#!/usr/bin/env bash
# Builds the Debian package and the Windows zip, checks the package with lintian
# (its hardening too) and the zip as a Windows user gets it, installs the
# package as a user would, converts a file with the installed tool, finds its
# manual page, and removes the package again.
# Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset package >/dev/null
deb=$(ls build/release/wavwrap_*.deb)
# Debian's own checks, as a reviewer of the package would run them.
lintian --fail-on error "$deb"
# Built as Debian builds its own: no hardening tag, not even a pedantic one.
tags=$(lintian -EvIL +pedantic "$deb")
hardening=$(grep -E '^[EWIPX]: [^ ]+: hardening-' <<<"$tags" || true)
[ -z "$hardening" ] || { echo "check-deb: lintian on hardening: $hardening"; exit 1; }
# The stack protector, which this lintian has no tag for, in the binary as packaged.
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
protected=$(nm -D "$unpacked/usr/bin/wavwrap" | grep -c __stack_chk_fail || true)
rm -rf "$unpacked"
[ "$protected" != 0 ] || { echo "check-deb: the packaged wavwrap is built without the stack protector"; exit 1; }
zip=build/release/wavwrap-$(dpkg-deb -f "$deb" Version)-windows-x86_64.zip
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  command -v wine >/dev/null || { echo "check-deb: the Windows zip is checked under wine, which is missing"; exit 1; }
  bash scripts/check-windows-zip.sh "$zip" build/release/wavwrap doc/wavwrap.1
fi
dpkg -i "$deb" >/dev/null
work=$(mktemp -d)
trap 'dpkg -r wavwrap >/dev/null; rm -rf "$work"' EXIT

printf 'abcd' >"$work/take.zdk"
(cd "$work" && wavwrap ZDK WAV 22050 16 2 4096 >/dev/null)
[ "$(stat -c %s "$work/take.WAV")" = 48 ] || { echo "check-deb: the installed wavwrap did not convert"; exit 1; }
man -w wavwrap >/dev/null || { echo "check-deb: no manual page installed"; exit 1; }
echo "check-deb: $deb passes lintian, installs and runs; $zip ($(stat -c %s "$zip") bytes) holds what it should"
