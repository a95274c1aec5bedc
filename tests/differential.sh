#!/usr/bin/env bash
# Differential test: converts every document of a corpus with two builds of lumivert and
# reports every run whose page bytes, other files, standard output, standard error or exit
# status differ. Meant for refactorings that must keep every page byte-identical.
#
#   tests/differential.sh OLD_BINARY NEW_BINARY [CORPUS_DIR]
#   tests/differential.sh --corpus DIR        (only write the built-in corpus into DIR)
#
# Each document is converted under the switch sets none, /s, /a, /p, /r and "ini" (no switch,
# with an ini file of character mappings beside the program), in the locales C and C.UTF-8,
# with SOURCE_DATE_EPOCH fixed. Every run gets a fresh folder holding a copy of its input; the
# old and the new program run in turn in the very same folder path, so both see the same names.
# Each program is copied into a private folder first, so no stray lumivert.ini beside it counts.
#
# A corpus is a folder. Each file in it is a document, run as `lumivert FILE SWITCH`. Each
# sub-folder is a bundle: its files are copied into the run folder together (images beside a
# document, a mail folder, a gateway's files) and its `.run` file lists the runs, one per line,
# each line the arguments put before the switch (an empty line runs the program with the switch
# alone). A bundle without `.run` converts each of its files whose name is not an image's.
# A file `.ini` in the corpus is the ini file of the "ini" switch set (else a one-line one).
# Without CORPUS_DIR a corpus is built in a temporary folder: copyright files from
# /usr/share/doc, /usr/share/common-licenses, the inputs of tests/golden, the fuzzing corpus,
# and generated documents (fixed seed) aimed at entities, addresses, line shapes and limits.
#
# Prints one line per differing run and a summary line; exits 1 when anything differs, 2 on a
# usage error. Environment: DIFFERENTIAL_JOBS (parallel jobs, default 2), DIFFERENTIAL_KEEP (a
# folder to keep the old and new results of differing runs in), DIFFERENTIAL_TIMEOUT (seconds
# per run, default 60), DIFFERENTIAL_SETS (the switch sets, default "none /s /a /p /r ini"; a set
# of several arguments joins them with "+": "--html5+--toc"). /e and /n are never used: they
# open a browser.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
epoch=946684800   # 2000-01-01, a fixed creation date for every page

usage() {
  echo "usage: tests/differential.sh OLD_BINARY NEW_BINARY [CORPUS_DIR]" >&2
  echo "       tests/differential.sh --corpus DIR" >&2
  exit 2
}

# --- The built-in corpus ---

build_corpus() {  # DIR
  local dir=$1 f pkg
  mkdir -p "$dir"

  # About 250 copyright files, spread over the sorted list, each text only once.
  local -a all=()
  mapfile -t all < <(ls -1 /usr/share/doc/*/copyright 2>/dev/null | LC_ALL=C sort)
  local step=$(( ${#all[@]} / 250 )) i j count=0
  [ "$step" -ge 1 ] || step=1
  declare -A seen=()
  # Every step-th file, then those just after them, until 250 distinct texts are in.
  local -a order=()
  for ((i = 0; i < step; i++)); do
    for ((j = i; j < ${#all[@]}; j += step)); do order+=("${all[$j]}"); done
  done
  for f in "${order[@]}"; do
    [ "$count" -lt 250 ] || break
    [ -r "$f" ] || continue
    local sum
    sum=$(cksum <"$f")
    [ -z "${seen[$sum]:-}" ] || continue
    seen[$sum]=1
    pkg=${f#/usr/share/doc/}; pkg=${pkg%/copyright}
    cp -L "$f" "$dir/$pkg.txt"
    count=$((count + 1))
  done
  for f in /usr/share/common-licenses/*; do
    [ -f "$f" ] && cp -L "$f" "$dir/license-$(basename "$f")"
  done

  # The golden cases' inputs, as bundles run with their own arguments.
  local g name
  for g in "$root"/tests/golden/*/; do
    name=$(basename "$g")
    if [ -d "$g/in" ]; then
      mkdir -p "$dir/golden-$name"
      cp -R "$g/in/." "$dir/golden-$name/"
      if [ -f "$g/args" ]; then tr '\n' ' ' <"$g/args" | sed 's/ *$//'; echo; else echo; fi \
        >"$dir/golden-$name/.run"
    else
      mkdir -p "$dir/golden-$name"
      if [ -f "$g/args" ]; then tr '\n' ' ' <"$g/args" | sed 's/ *$//'; echo; else echo; fi \
        >"$dir/golden-$name/.run"
    fi
  done

  for f in "$root"/fuzz/corpus/fuzz_convert/*; do
    [ -f "$f" ] && cp "$f" "$dir/fuzz-$(basename "$f").txt"
  done

  python3 - "$dir" <<'PY'
import os, random, sys

out = sys.argv[1]
rng = random.Random(20240611)

def write(name, data):
    path = os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)

HIGH = bytes(range(0x80, 0x100))
WORDS = [b"the", b"of", b"and", b"data", b"report", b"line", b"value", b"Zeit", b"caf\xe9",
         b"na\xefve", b"\xc0\xe9\xf4", b"\xe0\xe1\xe2", b"\x8e\x99\x9a", b"\xb0\xb1\xb2",
         b"AT&T", b"a<b", b"x>y", b'"q"', b"&amp;", b"&lt;", b"&#169;", b"&", b"<", b">", b'"',
         b"\xa9", b"\xae", b"\xff", b"\x80", b"\x9f", b"\xa0", b"e.g.", b"i.e.", b"etc.",
         b"U.S.A.", b"3.14", b"1.2.3", b"a:b", b"x@", b"@y", b"@", b"..", b"::"]
HOSTS = [b"example.org", b"example.com", b"example.net", b"x.gov", b"uni.edu", b"army.mil",
         b"a.b.c.d.org", b"EXAMPLE.COM", b"h\xe9.org", b"q&a.org", b"a<b>.com", b"x.org.uk"]

def address():
    h = rng.choice(HOSTS)
    forms = [
        b"http://" + h + b"/" + rng.choice([b"", b"a/b.html", b"p?q=1&r=2", b"x.gif", b"~u/"]),
        b"HTTP://" + h.upper(), b"ftp://" + h + b"/pub", b"www." + h, b"WWW." + h,
        b"ftp." + h, b"ftp." + h + b"/pic.gif", b"mailto:desk@" + h, b"user@" + h,
        b"a@b.com", b"first.last@" + h, b"@" + h, b"user@", b"telnet:" + h,
        b"gopher://" + h, b"archie." + h, h, b"pic.gif", b"PHOTO.JPG", b"img.png",
        b"dir/pic.jpg", b"index.html", b"page.htm", b"x.shtml", b"javascript:x.html",
        b"vbscript:y.htm", b"DATA:z.html", b".html", b".gif", b"http://" + h + b"/logo.gif",
        b"mailto:", b"http:", b"www.", b"a@b@c.org", b"chart.gif", b"photo.jpg",
    ]
    token = rng.choice(forms)
    before = rng.choice([b"", b"", b"(", b"<", b'"', b"'", b"[", b"&"])
    after = rng.choice([b"", b"", b".", b",", b")", b">", b'"', b";", b"!", b"?", b":", b"..."])
    return before + token + after

def word():
    r = rng.random()
    if r < 0.18:
        return address()
    if r < 0.30:
        return bytes(rng.choice(HIGH) for _ in range(rng.randint(1, 4)))
    return rng.choice(WORDS)

def prose(width):
    parts, size = [], 0
    while size < width:
        w = word()
        parts.append(w)
        size += len(w) + 1
    return b" ".join(parts)

def exact(n):
    """A line of exactly n bytes, text with entities and addresses."""
    line = b""
    while len(line) < n:
        line += word() + b" "
    return line[:n]

def shaped_line():
    r = rng.random()
    if r < 0.30:
        return prose(rng.randint(10, 90))
    if r < 0.40:
        return rng.choice([b"- ", b"* ", b"o ", b"1. ", b"2) ", b"a) ", b"  - ", b"10. "]) + prose(rng.randint(5, 60))
    if r < 0.48:
        return b" " * rng.randint(2, 12) + prose(rng.randint(5, 40)) + b"   " + prose(8)
    if r < 0.52:
        return b"\t" + prose(20)
    if r < 0.58:
        return prose(rng.randint(5, 30)).upper()
    if r < 0.62:
        return rng.choice([b"1. ", b"2.3 ", b"IV. ", b"Chapter 7 "]) + prose(20)
    if r < 0.66:
        return rng.choice([b"-", b"=", b"*", b"_", b"~"]) * rng.randint(3, 80)
    if r < 0.76:
        return b""
    if r < 0.78:
        return b" " * rng.randint(1, 8)
    if r < 0.80:
        return exact(rng.choice([1022, 1023, 1024, 1025, 2046, 2047, 2048, 3070]))
    if r < 0.81:
        return prose(30).replace(b" ", b"\x00", 1)
    if r < 0.82:
        return prose(30) + b"\r" + prose(10)          # a lone carriage return
    if r < 0.84:
        return b"From " + prose(20)
    if r < 0.86:
        return b">" + prose(40)
    return prose(rng.randint(40, 75))

def document(nlines):
    eol = rng.choice([b"\n", b"\n", b"\r\n", b"mixed"])
    lines = [prose(rng.randint(0, 40)) if rng.random() < 0.8 else b""]
    lines += [shaped_line() for _ in range(nlines)]
    data = b""
    for line in lines:
        e = eol if eol != b"mixed" else rng.choice([b"\n", b"\r\n"])
        data += line + e
    if rng.random() < 0.2:
        data = data.rstrip(b"\r\n")   # no line end at the end
    return data

for i in range(60):
    write("gen-%02d.txt" % i, document(rng.choice([5, 20, 60, 150, 400])))

# Limits: lines around the 1023-byte cut, and around the 8192-line limit.
for n in (1021, 1022, 1023, 1024, 1025, 2046, 2047, 2048):
    write("long-%d.txt" % n, b"Long lines\n\n" + b"".join(exact(n) + b"\n" for _ in range(3)))
    write("long-%d-crlf.txt" % n, b"Long lines\r\n\r\n" + b"".join(exact(n) + b"\r\n" for _ in range(3)))
lines = [b"Many lines"] + [prose(rng.randint(0, 60)) for _ in range(8190)]
write("lines-8191.txt", b"\n".join(lines) + b"\n")
write("lines-8192.txt", b"\n".join(lines + [b"last"]) + b"\n")
write("lines-8193.txt", b"\n".join(lines + [b"last", b"one more"]) + b"\n")
write("lines-9000.txt", b"\n".join(lines + [prose(30) for _ in range(809)]) + b"\n")
write("lines-8191-one-long.txt", b"\n".join(lines[:-1] + [exact(1500)]) + b"\n")
write("nul-only.txt", b"\x00" * 100)
write("crlf-only.txt", b"\r\n" * 50)
write("high-bytes.txt", b"Table\n\n" + b"\n".join(HIGH[i:i + 16] for i in range(0, 128, 16)) + b"\n")
write("entities-dense.txt", b"& < > \"\n" + b"\n".join(
    bytes(rng.choice(b'&<>"' + HIGH) for _ in range(rng.randint(1, 300))) for _ in range(200)) + b"\n")

# A bundle of images beside a document: GIF, JFIF (baseline, progressive, truncated), others.
def jfif(w, h, sof=0xC0, extra=b""):
    app0 = b"\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
    frame = b"\xff" + bytes([sof]) + b"\x00\x11\x08" + h.to_bytes(2, "big") + w.to_bytes(2, "big") + b"\x03" + b"\x00" * 9
    return b"\xff\xd8" + app0 + extra + frame + b"\xff\xd9"
images = {
    "pic.gif": b"GIF89a" + (321).to_bytes(2, "little") + (123).to_bytes(2, "little") + b"\x00" * 20,
    "old.gif": b"GIF87a" + (1).to_bytes(2, "little") + (65535).to_bytes(2, "little"),
    "photo.jpg": jfif(640, 480),
    "prog.jpg": jfif(800, 600, 0xC2) ,
    "ext.jpg": jfif(50, 70, 0xC1, b"\xff\xdb\x00\x04\x00\x00"),
    "cut.jpg": jfif(10, 10)[:14],
    "short.gif": b"GIF8",
    "fake.gif": b"not an image at all",
    "empty.jpg": b"",
    "img.png": b"\x89PNG\r\n\x1a\n" + b"\x00" * 16,
    "dir.gif/keep": b"x",
}
for name, data in images.items():
    write("images/" + name, data)
names = [n for n in images if "/" not in n] + ["dir.gif", "missing.gif", "PIC.GIF", "ftp.example.org/pic.gif"]
doc = b"Images\n\n" + b"\n".join(b"See " + n.encode() + b" and " + rng.choice(names).encode() + b"." for n in names) + b"\n"
write("images/doc.txt", doc)
write("images/.run", b"doc.txt\n")

# A mail folder: mail files (one with CRLF), a file that is no mail, an old page.
mails = []
for i in range(4):
    body = b"\n".join(shaped_line() for _ in range(rng.randint(5, 40)))
    mails.append(b"From user%d@example.org Mon Jan  %d 10:00:00 2001\nSubject: %s\nFrom: \"A & B\" <a@b.com>\n\n" % (i, i + 1, prose(20)) + body + b"\n")
write("mail/msg.001", mails[0])
write("mail/msg.002", mails[1].replace(b"\n", b"\r\n"))
write("mail/reply", mails[2])
write("mail/zz.mail", mails[3])
write("mail/notes.txt", b"No mail here\n\nJust a note & more.\n")
write("mail/.run", b"/m\n")

# Standard output, named outputs and the error paths.
write("outputs/doc.txt", b"Outputs\n\nA line & www.example.org.\n")
write("outputs/page.html", b"already a page\n")
write("outputs/folder/keep", b"x")
write("outputs/.run", b"\n".join([
    b"doc.txt -", b"doc.txt out.page", b"doc.txt a.html b.htm", b"doc.txt doc.txt",
    b"missing.txt", b"page.html", b"folder", b"doc.txt folder", b"doc.txt nodir/x.html",
    b"/?", b"--help", b"doc.txt /x /abc -a", b"-"]) + b"\n")

# The gateway: a gate file with the page's body and closing lines, and the text to convert.
write("gateway/lumivert.gate", b"<BODY BGCOLOR=\"#EEEEEE\">\r\n</BODY></HTML>\n")
write("gateway/lumivert.txt", b"Gateway page\n\nwww.example.org & a@b.com\n" + prose(200) + b"\n")
write("gateway/.run", b"\n")
PY
  # The ini file put beside both programs for the "ini" switch set.
  printf '%s\n' '# mappings' '~ &#126;' "' &#39;" '& &amp;amp;' 'e E' \
    "$(printf '\xe9') &eacute;x" "$(printf '\xe0') " '| &#124;toolongtext' 'bad line' \
    >"$dir/.ini"
}

if [ "${1:-}" = --corpus ]; then
  [ $# -eq 2 ] || usage
  build_corpus "$2"
  exit 0
fi
[ $# -ge 2 ] && [ $# -le 3 ] || usage
for b in "$1" "$2"; do
  [ -x "$b" ] && [ -f "$b" ] || { echo "differential: not an executable file: $b" >&2; exit 2; }
done

[ -z "${DIFFERENTIAL_KEEP:-}" ] || DIFFERENTIAL_KEEP=$(realpath -m "$DIFFERENTIAL_KEEP")
export DIFFERENTIAL_KEEP
work=$(mktemp -d "${TMPDIR:-/tmp}/differential.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ $# -eq 3 ]; then
  corpus=$(cd "$3" && pwd)
else
  corpus=$work/corpus
  build_corpus "$corpus"
fi

# Private copies of both programs: plain, and with the ini file beside them.
for side in old new; do
  src=$1; [ "$side" = new ] && src=$2
  for kind in plain ini; do
    mkdir -p "$work/bin/$kind/$side"
    cp "$src" "$work/bin/$kind/$side/lumivert"
  done
  if [ -f "$corpus/.ini" ]; then
    cp "$corpus/.ini" "$work/bin/ini/$side/lumivert.ini"
  else
    printf '~ &#126;\n' >"$work/bin/ini/$side/lumivert.ini"
  fi
done
mkdir -p "$work/home" "$work/runs" "$work/results"

# One job per document or bundle: every switch set and locale, old then new, compared.
run_job() {  # INDEX PATH
  local index=$1 src=$2 name
  name=$(basename "$src")
  local job=$work/runs/$index result=$work/results/$index
  local -a lines=()
  if [ -d "$src" ]; then
    if [ -f "$src/.run" ]; then
      mapfile -t lines <"$src/.run"
    else
      local f
      for f in "$src"/*; do
        case "${f,,}" in *.gif|*.jpg|*.jpeg|*.png) continue ;; esac
        [ -f "$f" ] && lines+=("$(basename "$f")")
      done
    fi
  else
    lines=("$name")
  fi
  mkdir -p "$job"
  local runs=0 line set locale side differences
  local -a args switch
  for line in "${lines[@]}"; do
    read -ra args <<<"$line" || true
    for set in ${DIFFERENTIAL_SETS:-none /s /a /p /r ini}; do
      switch=(); case "$set" in none|ini) ;; *) IFS=+ read -ra switch <<<"$set" ;; esac
      local kind=plain; [ "$set" = ini ] && kind=ini
      for locale in C C.UTF-8; do
        runs=$((runs + 1))
        for side in old new; do
          mkdir "$job/w" "$job/$side"
          if [ -d "$src" ]; then
            cp -R "$src/." "$job/w/"
            rm -f "$job/w/.run"
            find "$job/w" -exec touch -h -d "@$epoch" {} +
          else
            cp "$src" "$job/w/$name"
          fi
          # GATEWAY_INTERFACE, as a web server's CGI sets it: the gateway bundle's gate file counts.
          (cd "$job/w" && exec env -i PATH="$PATH" HOME="$work/home" LC_ALL="$locale" \
            SOURCE_DATE_EPOCH="$epoch" GATEWAY_INTERFACE=CGI/1.1 \
            timeout "${DIFFERENTIAL_TIMEOUT:-60}" \
            "$work/bin/$kind/$side/lumivert" ${args[@]+"${args[@]}"} ${switch[@]+"${switch[@]}"} \
            </dev/null >"$job/stdout" 2>"$job/stderr") && status=0 || status=$?
          echo "$status" >"$job/status"
          mv "$job/w" "$job/stdout" "$job/stderr" "$job/status" "$job/$side/"
        done
        if ! differences=$(diff -r -q "$job/old" "$job/new" 2>&1); then
          local what
          what=$(printf '%s\n' "$differences" | sed -E \
            -e "s#^Files $job/old/w/([^ ]*) and .* differ\$#page:\\1#" \
            -e "s#^Files $job/old/(stdout|stderr) and .* differ\$#\\1#" \
            -e "s#^Files $job/old/status and .* differ\$#status:$(cat "$job/old/status")->$(cat "$job/new/status")#" \
            -e "s#^Only in $job/(old|new)/w/?([^:]*): (.*)\$#only-\\1:\\2/\\3#" \
            -e "s#^Only in $job/(old|new)/?([^:]*): (.*)\$#only-\\1:\\2/\\3#" | tr '\n' ' ')
          echo "DIFF $name [${line:-(no arguments)}] switches=$set LC_ALL=$locale: ${what% }" >>"$result"
          if [ -n "${DIFFERENTIAL_KEEP:-}" ]; then
            local keep
            keep="$DIFFERENTIAL_KEEP/$index-$runs"
            mkdir -p "$keep" && cp -R "$job/old" "$job/new" "$keep/"
          fi
        fi
        rm -rf "$job/old" "$job/new"
      done
    done
  done
  echo "RUNS $runs" >>"$result"
  rmdir "$job"
}
export -f run_job
export work epoch

# Corpus entries, hidden files aside, in a fixed order.
find "$corpus" -mindepth 1 -maxdepth 1 ! -name '.*' \( -type f -o -type d \) -print0 |
  LC_ALL=C sort -z | { i=0; while IFS= read -r -d '' p; do i=$((i + 1)); printf '%s\0%s\0' "$i" "$p"; done; } |
  xargs -0 -n 2 -P "${DIFFERENTIAL_JOBS:-2}" bash -c 'run_job "$1" "$2"' _

total=0 differing=0
for r in $(ls "$work/results" | sort -n); do
  r=$work/results/$r
  while IFS= read -r line; do
    case "$line" in
      "RUNS "*) total=$((total + ${line#RUNS })) ;;
      "DIFF "*) differing=$((differing + 1)); echo "${line#DIFF }" ;;
    esac
  done <"$r"
done
documents=$(find "$corpus" -mindepth 1 -maxdepth 1 ! -name '.*' \( -type f -o -type d \) | wc -l)
finished=$(cat "$work"/results/* 2>/dev/null | grep -c '^RUNS ' || true)
if [ "$finished" -ne "$documents" ]; then
  echo "differential: only $finished of $documents documents finished" >&2
  exit 2
fi
echo "differential: $total runs of $documents documents, $differing differing"
[ "$differing" -eq 0 ]
