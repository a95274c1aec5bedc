#!/usr/bin/env bash
# A real web server runs the program as a CGI gateway: lighttpd on a free loopback port runs the
# README's CGI script (one folder per request), curl posts a document and checks its page, then
# posts 64 documents, 8 at a time, each with its own secret and private lines, and checks that
# every response is the page of its own document and of no other; the server is stopped.
set -euo pipefail
program=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
epoch=889272000
requests=64
at_once=8

for tool in lighttpd curl; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (apt-get install lighttpd curl)"
    exit 77
  fi
done

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site" "$work/gate" "$work/tmp" "$work/expected" "$work/requests" "$work/responses"
printf '<BODY BGCOLOR="#F0F0FF">\n<P><A HREF="/">Back to the harbour</A>\n</BODY>\n' \
  >"$work/gate/lumivert.gate"

# The page the gateway must serve for a text, made by the program itself outside the server, in
# the C locale the server's scripts run in: the response without its header lines. The texts are
# ASCII, so the header names the C locale's character set.
header='Content-type: text/html; charset=windows-1252'
expected_page() {  # TEXT PAGE
  local dir
  dir=$(mktemp -d "$work/expected/run.XXXXXX")
  cp "$work/gate/lumivert.gate" "$dir/"
  cp "$1" "$dir/lumivert.txt"
  (cd "$dir" && GATEWAY_INTERFACE=CGI/1.1 SOURCE_DATE_EPOCH=$epoch LC_ALL=C "$program" \
    >"$dir/out") || true
  if [ "$(head -c $((${#header} + 2)) "$dir/out")" != "$(printf '%s\n\n' "$header")" ]; then
    echo "FAIL: the program run outside the server wrote no gateway response for $1"
    head -c 300 "$dir/out"
    exit 1
  fi
  tail -c +$((${#header} + 3)) "$dir/out" >"$2"
  rm -rf "$dir"
}

# The CGI script is the README's, with the site's paths put in.
awk '/^## Gateway mode \(CGI\)/ { section = 1; next }
     section && /^## / { exit }
     section && /^```sh$/ { block = 1; next }
     block && /^```$/ { exit }
     block { print }' "$source_dir/README.md" >"$work/recipe"
if ! grep -q '^#!/bin/sh' "$work/recipe" || ! grep -q '/srv/lumivert/lumivert.gate' "$work/recipe" \
    || ! grep -q '/usr/local/bin/lumivert' "$work/recipe"; then
  echo "FAIL: README.md's gateway section has no CGI script naming /srv/lumivert/lumivert.gate" \
    "and /usr/local/bin/lumivert"
  cat "$work/recipe"
  exit 1
fi
sed -e "s#/srv/lumivert/lumivert.gate#$work/gate/lumivert.gate#g" \
  -e "s#/usr/local/bin/lumivert#$program#g" \
  "$work/recipe" >"$work/site/lumivert.cgi"
chmod +x "$work/site/lumivert.cgi"

started=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$((20000 + RANDOM % 20000))
  # TMPDIR: the request folders are made where the test can see that they are removed.
  # SOURCE_DATE_EPOCH: the pages' creation date is the one of the expected pages.
# LC_ALL: the locale of the expected pages, whatever the server's own environment holds.
  cat >"$work/lighttpd.conf" <<CONF
server.document-root = "$work/site"
server.bind = "127.0.0.1"
server.port = $port
server.modules = ("mod_cgi", "mod_setenv")
cgi.assign = (".cgi" => "")
setenv.set-environment = ("TMPDIR" => "$work/tmp", "SOURCE_DATE_EPOCH" => "$epoch", "LC_ALL" => "C")
server.errorlog = "$work/error.log"
CONF
  lighttpd -D -f "$work/lighttpd.conf" &
  server=$!
  for _ in $(seq 1 50); do
    if curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port/"; then started=yes; break; fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$started" ] && break
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=""
done
if [ -z "$started" ]; then
  echo "FAIL: lighttpd did not start"; cat "$work/error.log" 2>/dev/null || true; exit 1
fi
url="http://127.0.0.1:$port/lumivert.cgi"

fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }

# --- One request ---

printf 'Ferry news\n\nThe night crossing runs again from Monday & costs less.\n' >"$work/news.txt"
expected_page "$work/news.txt" "$work/news.page"
status=$(curl -sS --max-time 20 -D "$work/headers" -o "$work/body" -w '%{http_code}' \
  --data-binary "@$work/news.txt" -H 'Content-Type: text/plain' "$url") || true
check "HTTP status is 200 (got $status)" '[ "$status" = 200 ]'
check "Content-Type is text/html with the character set" \
  'grep -qi "^content-type: text/html; charset=windows-1252" "$work/headers"'
check "body is the converted page" 'cmp -s "$work/body" "$work/news.page"'
check "body carries the gate file's BODY line" 'grep -q "<BODY BGCOLOR=\"#F0F0FF\">" "$work/body"'
check "body carries the gate file's closing line" 'grep -q "Back to the harbour" "$work/body"'
check "the request's folder is gone" '[ -z "$(ls -A "$work/tmp")" ]'
check "lumivert.gate is kept" '[ -f "$work/gate/lumivert.gate" ]'
if [ "$fail" != 0 ]; then
  diff "$work/body" "$work/news.page" | head -20 || true
  echo "--- headers"; cat "$work/headers"; echo "--- body"; head -c 2000 "$work/body"
  echo "--- error log"; cat "$work/error.log" 2>/dev/null || true
fi

# A text longer than the script takes is refused, and nothing is converted.
limit=$(sed -n 's/^limit=\([0-9]*\).*/\1/p' "$work/recipe")
head -c $((${limit:-0} + 1)) /dev/zero | tr '\0' 'x' >"$work/long.txt"
status=$(curl -sS --max-time 20 -o "$work/long.body" -w '%{http_code}' \
  --data-binary "@$work/long.txt" -H 'Content-Type: text/plain' "$url") || true
check "a text over the script's limit of ${limit:-?} bytes gets 413 (got $status)" \
  '[ -n "$limit" ] && [ "$status" = 413 ]'
check "a text over the limit makes no page" '! grep -q "<HTML>" "$work/long.body"'

# --- Many requests at once ---

# Request n's text: a secret line and 200 private lines, each holding the request's own token.
for n in $(seq 1 "$requests"); do
  token="secret-$(od -An -tx1 -N8 /dev/urandom | tr -d ' \n')"
  echo "$token" >"$work/requests/$n.token"
  {
    printf 'Request %d of the harbour office\n\n' "$n"
    printf '%s is the secret of request %d.\n\n' "$token" "$n"
    for line in $(seq 1 200); do
      printf 'Private line %d of request %d, only for its sender: %s.\n' "$line" "$n" "$token"
    done
  } >"$work/requests/$n.txt"
  expected_page "$work/requests/$n.txt" "$work/requests/$n.page"
done

# Each curl stops after 30 s, the whole batch after 90 s.
batch=0
seq 1 "$requests" | timeout 90 xargs -P "$at_once" -I{} curl -sS --max-time 30 \
  --connect-timeout 5 -D "$work/responses/{}.headers" -o "$work/responses/{}.body" \
  --data-binary "@$work/requests/{}.txt" -H 'Content-Type: text/plain' "$url?request={}" \
  || batch=$?
check "the batch of $requests requests, $at_once at a time, ended by itself (status $batch)" \
  '[ "$batch" = 0 ]'

same=0 leaks=0 errors=0 empty=0 other=0 not_ok=0 shown=0
for n in $(seq 1 "$requests"); do
  body=$work/responses/$n.body
  [ -f "$body" ] || : >"$body"
  code=$(head -n 1 "$work/responses/$n.headers" 2>/dev/null | cut -d ' ' -f 2)
  [ "$code" = 200 ] || not_ok=$((not_ok + 1))
  own=$(cat "$work/requests/$n.token")
  found=$(grep -oE 'secret-[0-9a-f]{16}' "$body" | sort -u || true)
  if [ -n "$(grep -vxF -e "$own" <<<"$found" || true)" ]; then
    leaks=$((leaks + 1)); what="another request's text"
  elif cmp -s "$body" "$work/requests/$n.page"; then
    same=$((same + 1)); continue
  elif grep -q 'ERROR in opening input file' "$body"; then
    errors=$((errors + 1)); what="an error"
  elif [ -z "$found" ]; then
    empty=$((empty + 1)); what="no text"
  else
    other=$((other + 1)); what="another page of its own text"
  fi
  if [ "$shown" -lt 3 ]; then
    shown=$((shown + 1))
    echo "--- request $n (HTTP $code) got $what:"
    diff "$work/requests/$n.page" "$body" | head -8 || true
  fi
done
echo "of $requests requests: $same got their own page; $leaks another request's text," \
  "$errors an error, $empty no text, $other a different page; $not_ok not HTTP 200"
check "every response is the page of its own request's text" '[ "$same" = "$requests" ]'
check "no response holds another request's text" '[ "$leaks" = 0 ]'
check "every response is HTTP 200" '[ "$not_ok" = 0 ]'
check "every request's folder is removed" '[ -z "$(ls -A "$work/tmp")" ]'
if [ "$fail" != 0 ]; then
  echo "--- error log"; tail -n 20 "$work/error.log" 2>/dev/null || true
fi
exit "$fail"
