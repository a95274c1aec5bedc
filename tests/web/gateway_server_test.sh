#!/usr/bin/env bash
# A real web server runs the program as a CGI gateway: lighttpd on a free loopback port, a
# request fetched with curl, the page checked, the server stopped.
set -euo pipefail
program=$(realpath "$1")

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

mkdir -p "$work/site" "$work/gate" "$work/expected"
printf '<BODY BGCOLOR="#F0F0FF">\n<P><A HREF="/">Back to the harbour</A>\n</BODY>\n' \
  > "$work/gate/lumivert.gate"
printf 'Ferry news\n\nThe night crossing runs again from Monday & costs less.\n' \
  > "$work/gate/lumivert.txt"
# The page the gateway must serve, made by the program itself outside the server.
cp "$work/gate/lumivert.gate" "$work/gate/lumivert.txt" "$work/expected/"
(cd "$work/expected" && GATEWAY_INTERFACE=CGI/1.1 SOURCE_DATE_EPOCH=889272000 "$program" \
  >"$work/expected.out") || true
tail -c +26 "$work/expected.out" >"$work/expected.page"   # drop "Content-type: text/html\n\n"

cat >"$work/site/lumivert.cgi" <<CGI
#!/bin/sh
cd "$work/gate" && SOURCE_DATE_EPOCH=889272000 exec "$program"
CGI
chmod +x "$work/site/lumivert.cgi"

started=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$((20000 + RANDOM % 20000))
  cat >"$work/lighttpd.conf" <<CONF
server.document-root = "$work/site"
server.bind = "127.0.0.1"
server.port = $port
server.modules = ("mod_cgi")
cgi.assign = (".cgi" => "")
server.errorlog = "$work/error.log"
CONF
  lighttpd -D -f "$work/lighttpd.conf" &
  server=$!
  for _ in $(seq 1 50); do
    if curl -s -o /dev/null "http://127.0.0.1:$port/"; then started=yes; break; fi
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

status=$(curl -sS --max-time 20 -D "$work/headers" -o "$work/body" -w '%{http_code}' \
  "http://127.0.0.1:$port/lumivert.cgi")
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }
check "HTTP status is 200 (got $status)" '[ "$status" = 200 ]'
check "Content-Type is text/html" 'grep -qi "^content-type: text/html" "$work/headers"'
check "body is the converted page" 'cmp -s "$work/body" "$work/expected.page"'
check "body carries the gate file's BODY line" 'grep -q "<BODY BGCOLOR=\"#F0F0FF\">" "$work/body"'
check "body carries the gate file's closing line" 'grep -q "Back to the harbour" "$work/body"'
check "lumivert.txt is gone" '[ ! -e "$work/gate/lumivert.txt" ]'
check "lumivert.gate is kept" '[ -e "$work/gate/lumivert.gate" ]'
if [ "$fail" != 0 ]; then
  diff "$work/body" "$work/expected.page" || true; echo "--- headers"; cat "$work/headers"; echo "--- body"; cat "$work/body"
  echo "--- error log"; cat "$work/error.log" 2>/dev/null || true
fi
exit "$fail"
