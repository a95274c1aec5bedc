#!/usr/bin/env bash
# Screenshots of documents as the classic page (left) and the modern page (right), side by side,
# for looking at what a reader sees. Each picture is NAME.png in OUT_DIR, 2048x1400: the two
# pages in frames of 1024 columns, loaded in headless Chromium under the C locale.
#
#   tools/side_by_side.sh LUMIVERT OUT_DIR [DOCUMENT...]
#
# Without documents, four of the structure table's: the GPL, make's NEWS, gdb's README and
# Valgrind's FAQ.
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 0 ]; then
  set -- "$source_dir"/tests/structure/docs/{gpl-3,make-news,gdb-readme,valgrind-faq}.txt
fi
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "Chromium is not installed (tools/setup.sh test installs it)" >&2
  exit 1
fi
mkdir -p "$out/pages"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for document in "$@"; do
  name=$(basename "$document" .txt)
  cp "$document" "$out/pages/$name.txt"
  (
    cd "$out/pages"
    export LC_ALL=C SOURCE_DATE_EPOCH=889272000
    "$program" "$name.txt" "$name.classic.html" >/dev/null || true
    "$program" --html5 "$name.txt" "$name.html5.html" >/dev/null || true
  )
  for page in "$name.classic.html" "$name.html5.html"; do
    [ -s "$out/pages/$page" ] || { echo "no page $page for $document" >&2; exit 1; }
  done
  cat >"$out/pages/$name.both.html" <<PAGE
<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>$name</title>
<style>body { margin: 0; display: flex; } iframe { width: 1024px; height: 1400px; border: 0; }
iframe + iframe { border-left: 3px solid #888; }</style></head>
<body><iframe src="$name.classic.html"></iframe><iframe src="$name.html5.html"></iframe></body>
</html>
PAGE
  rm -f "$out/$name.png"
  "$browser" --headless --no-sandbox --disable-gpu --no-first-run --disable-sync \
    --disable-background-networking --disable-component-update --disable-dev-shm-usage \
    --user-data-dir="$work/profile" --allow-file-access-from-files \
    --screenshot="$out/$name.png" --window-size=2051,1400 \
    "file://$out/pages/$name.both.html" >/dev/null 2>&1
  [ -s "$out/$name.png" ] || { echo "no screenshot of $name" >&2; exit 1; }
  echo "$out/$name.png"
done
