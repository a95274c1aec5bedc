#!/bin/sh
# The pages as a browser reads them: see chromium_test.py.
# Arguments: the lumivert program, the source folder, the build folder.
if ! command -v python3 >/dev/null 2>&1; then
  echo "SKIP: python3 is not installed (apt-get install python3)"
  exit 77
fi
exec python3 "$(dirname "$0")/chromium_test.py" "$@"
