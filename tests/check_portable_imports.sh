#!/bin/sh
# Holds what the portable binary imports against the calls doc/portable.md
# lists, each with where macOS, FreeBSD and OpenBSD document it: a call that is
# not listed may be missing there, and so fails the build's promise; a listed
# one the binary no longer imports makes the list untrue. A listed call that
# one of them lacks (its column "-") must be one CMake looks for.
# C++ library symbols, and the names glibc's own headers and start-up make of
# portable code, are the toolchain's, not calls of the tool's.
# $1: nm; $2: doc/portable.md; $3: CMakeLists.txt; $4: the portable wavwrap.
set -eu
nm=$1
doc=$2
cmake_lists=$3
binary=$4

# The rows of a table between <!-- NAME --> and <!-- end of NAME -->: its cells,
# separated by |, backquotes dropped, the header and its rule left out.
table() {
  sed -n "/^<!-- $1 -->\$/,/^<!-- end of $1 -->\$/p" "$doc" |
    grep '^| `' | sed 's/`//g; s/^| *//; s/ *|$//; s/ *| */|/g'
}
calls=$(table "portable calls")
runtime=$(table "runtime names")
[ -n "$calls" ] && [ -n "$runtime" ] || { echo "no tables of calls and runtime names in $doc"; exit 1; }

# The dynamic symbols, which a stripped binary keeps too.
imports=$("$nm" -D -u --format=just-symbols "$binary" | sed 's/@.*//' | grep -v '^_Z' | sort -u)
[ -n "$imports" ] || { echo "nm found no import in $binary"; exit 1; }

faults=0
for call in $(printf '%s\n' "$calls" | cut -d'|' -f1); do
  if ! printf '%s\n' "$imports" | grep -qx "$call"; then
    echo "$doc lists $call, which $binary does not import"
    faults=$((faults + 1))
  fi
done
for symbol in $imports; do
  if printf '%s\n' "$runtime" | grep -q "^$symbol|"; then continue; fi
  row=$(printf '%s\n' "$calls" | grep "^$symbol|" || true)
  if [ -z "$row" ]; then
    echo "$binary imports $symbol, which $doc does not list: does macOS, FreeBSD and OpenBSD each have it?"
    faults=$((faults + 1))
    continue
  fi
  # call|POSIX|macOS|FreeBSD|OpenBSD
  if printf '%s\n' "$row" | cut -d'|' -f3-5 | tr '|' '\n' | grep -q -- '^-'; then
    if ! grep -q "check_cxx_symbol_exists($symbol " "$cmake_lists"; then
      echo "$symbol is missing on a system $doc names, yet CMake does not look for it"
      faults=$((faults + 1))
    fi
  fi
done
[ "$faults" = 0 ]
