#!/bin/sh
# The structure table of real documents: see measure.py.
# Arguments: the lumivert program, then measure.py's options.
if ! command -v python3 >/dev/null 2>&1; then
  if [ -n "${CI:-}" ]; then
    echo "FAIL: python3 is not installed, and CI needs this test: run tools/setup.sh test"
    exit 1
  fi
  echo "SKIP: python3 is not installed (apt-get install python3)"
  exit 77
fi
exec python3 "$(dirname "$0")/measure.py" "$@"
