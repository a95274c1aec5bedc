#!/usr/bin/env bash
# cmake --install into a fresh prefix: the program, its man page and its documents land where a
# packager expects them, the installed program runs, the install manifest removes everything
# again, and the man page is clean roff that documents every message the program can print.
# Arguments: cmake, the build folder, the source folder.
set -euo pipefail
cmake=$1
build=$(realpath "$2")
source=$(realpath "$3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

fail=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi
}

if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  echo "FAIL: cmake --install"; cat "$work/install.log"; exit 1
fi

page="$prefix/share/man/man1/lumivert.1"
check "bin/lumivert is an executable" '[ -f "$prefix/bin/lumivert" ] && [ -x "$prefix/bin/lumivert" ]'
check "share/man/man1/lumivert.1 is installed" 'cmp -s "$page" "$source/man/lumivert.1"'
check "share/doc/lumivert/README.md is installed" \
  'cmp -s "$prefix/share/doc/lumivert/README.md" "$source/README.md"'
if [ -f "$source/examples/lumivert.ini" ]; then
  check "share/doc/lumivert/lumivert.ini is installed" \
    'cmp -s "$prefix/share/doc/lumivert/lumivert.ini" "$source/examples/lumivert.ini"'
fi

# The installed program answers -? with the usage text and status 0.
set +e
usage=$(cd "$work" && LC_ALL=C "$prefix/bin/lumivert" -? 2>&1)
status=$?
set -e
check "installed lumivert -? exits with status 0 (got $status)" '[ "$status" = 0 ]'
check "installed lumivert -? prints the usage text" 'grep -q "Usage: lumivert" <<<"$usage"'

# Uninstalling is removing what the manifest lists; nothing may be left behind.
manifest="$build/install_manifest.txt"
check "the install manifest exists" '[ -s "$manifest" ]'
if [ -s "$manifest" ]; then
  xargs -d '\n' rm -f -- <"$manifest"
  left=$(find "$prefix" -type f | sort)
  check "removing the manifest's files leaves no file (left: ${left:-none})" '[ -z "$left" ]'
fi

if ! command -v groff >/dev/null 2>&1; then
  echo "SKIP: groff is not installed (apt-get install groff-base): the man page was not linted"
  [ "$fail" = 0 ] && exit 77
  exit "$fail"
fi

page="$source/man/lumivert.1"
warnings=$(groff -man -ww -z "$page" 2>&1 || true)
check "groff -man -ww -z reports no warning${warnings:+: $warnings}" '[ -z "$warnings" ]'

# The page as a reader sees it: one long line per paragraph, no hyphenation, no emphasis.
squeeze() { tr -s ' \t\n' '   '; }
rendered=$(groff -man -Tascii -rLL=2000n -rHY=0 -P-cbou "$page" 2>/dev/null | squeeze)

for switch in '/?' /a /e /m /n /p /r /s; do
  check "the man page describes $switch" 'grep -qF -- " $switch" <<<"$rendered"'
done
for name in LC_ALL LC_CTYPE LANG SOURCE_DATE_EPOCH lumivert.ini lumivert.gate lumivert.txt \
    mailindex.html 'EXIT STATUS'; do
  check "the man page names $name" 'grep -qF -- "$name" <<<"$rendered"'
done

# Every console message of the program, as written in its source, is described.
messages=$(sed -n 's/^constexpr std::string_view [A-Za-z]* = "\(.*\)";$/\1/p' \
  "$source/src/program/console.h")
check "messages were found in src/program/console.h" '[ -n "$messages" ]'
while IFS= read -r message; do
  text=$(printf '%s' "$message" | sed 's/\\n/ /g' | squeeze | sed 's/^ //; s/ $//')
  [ -n "$text" ] || continue
  check "the man page describes the message \"$text\"" 'grep -qF -- "$text" <<<"$rendered"'
done <<<"$messages"

exit "$fail"
