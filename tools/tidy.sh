#!/usr/bin/env bash
# clang-tidy over every source file in src/ and the headers of src/ they include, with the checks
# of .clang-tidy at the root (any finding is an error), two files at a time. It reads the compile
# database of the clang preset's build folder, build/clang, and configures that folder when it
# has none (nothing needs building). Needs clang-tidy (tools/setup.sh test).
#
#   tools/tidy.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/clang

[ -f "$build/compile_commands.json" ] || cmake --preset clang >/dev/null

# Only the findings are shown, without colours: not the command run-clang-tidy starts for each
# file, nor clang-tidy's count of the warnings it kept back from outside src/.
set +e
run-clang-tidy -p "$build" -quiet -j2 "^$root/src/" 2>&1 |
  sed -e 's/\x1b\[[0-9;]*m//g' |
  grep -Ev '^(clang-tidy(-[0-9]+)? .* -p=|[0-9]+ warnings? generated\.$)'
status=${PIPESTATUS[0]}
set -e
if [ "$status" != 0 ]; then
  echo "clang-tidy: findings in src/ (above)" >&2
  exit 1
fi
echo "clang-tidy: no findings in src/"
