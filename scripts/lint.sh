#!/usr/bin/env bash
# Formatting, clang-tidy and cppcheck over every C++ file; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cc' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

cmake --preset default >/dev/null  # writes build/default/compile_commands.json
# What this host builds; the Windows side of each seam is checked by its own compiler.
mapfile -t units < <(git ls-files '*.cc' | grep -v -e '^fuzz/' -e '_win32\.cc$' -e '_win32_test\.cc$')
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build/default --quiet 2>/dev/null

cppcheck --quiet --error-exitcode=1 --inline-suppr --std=c++20 --language=c++ \
  --library=googletest --enable=warning,performance,portability --suppress=missingIncludeSystem \
  -I . "${sources[@]}"
echo "lint: clean"
