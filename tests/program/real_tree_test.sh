#!/bin/sh
# The batch form over a copy of this machine's documentation tree: see real_tree_test.py.
# Argument: the lumivert program.
if ! command -v python3 >/dev/null 2>&1; then
  if [ -n "${CI:-}" ]; then
    echo "FAIL: python3 is not installed, and CI needs this test: run tools/setup.sh test"
    exit 1
  fi
  echo "SKIP: python3 is not installed (apt-get install python3)"
  exit 77
fi
exec python3 "$(dirname "$0")/real_tree_test.py" "$@"
