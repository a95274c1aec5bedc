#!/usr/bin/env bash
# Shows how the golden pages (tests/golden) would change under the program as built now, and
# keeps the change only when asked:
#
#   tools/update_goldens.sh           build, rewrite the goldens, show the diff, then put them back
#   tools/update_goldens.sh --write   the same, but keep the rewritten goldens for a commit
#
# Refuses to run while tests/golden holds changes of its own that are not committed, so that
# putting the goldens back never loses work.
set -euo pipefail
cd "$(dirname "$0")/.."
write=no
case "${1:-}" in
  "") ;;
  --write) write=yes ;;
  *) echo "usage: tools/update_goldens.sh [--write]" >&2; exit 2 ;;
esac
if [ -n "$(git status --porcelain -- tests/golden)" ]; then
  echo "tests/golden has uncommitted changes; commit or drop them first" >&2
  exit 1
fi
cmake --preset release >/dev/null
cmake --build --preset release --target lumivert lumivert_tests >/dev/null
LUMIVERT_UPDATE_GOLDEN=1 build/release/tests/lumivert_tests --gtest_filter='Pages/Golden.*' \
  >/dev/null || true
git --no-pager diff --stat -- tests/golden
git --no-pager diff -- tests/golden
if [ "$write" = no ]; then
  git checkout -q -- tests/golden
  echo "(shown only: tests/golden is as it was; --write keeps the change)"
fi
