#!/usr/bin/env bash
# Whole-process comparison with peers, ratios to `cat IN > OUT` measured in the same run, and
# callgrind instructions per input byte. Usage: bench/compare.sh [--no-install] [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
install=yes runs=15
for arg in "$@"; do
  case "$arg" in
    --no-install) install=no ;;
    --quick) runs=5 ;;
  esac
done

if [ "$install" = yes ]; then
  need=()
  for pkg in hyperfine valgrind cmark txt2html libmd4c-dev libmd4c-html0-dev gcc; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
  done
  if [ "${#need[@]}" -gt 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  fi
fi

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
lumivert=$root/build/release/lumivert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- Inputs, from real text on this machine ---
set +o pipefail   # head closes its pipe early on purpose
corpus() { cat /usr/share/common-licenses/* /usr/share/doc/*/copyright 2>/dev/null; }
corpus | fold -s -w 72 | head -n 8000 >"$work/prose.txt"
corpus | tr '\n' ' ' | tr -s ' ' | fold -s -w 1000 | head -n 8000 >"$work/big.txt"
awk '{ print } NR % 2 == 0 { print "see http://www.example.org/doc" NR ".html, ftp.example.net and mail help" NR "@example.com." }' \
  "$work/prose.txt" | head -n 8000 >"$work/urls.txt"
: >"$work/empty.txt"
python3 - "$work" <<'PY'
import sys, os
w = sys.argv[1]
def put(name, lines):
    with open(os.path.join(w, name), "w") as f:
        f.write("".join(lines))
put("pre.txt", ["    a       b  %d\n" % i for i in range(8192)])
storm = []
for i in range(8192 // 4):
    storm += ["- item\n", "\n", "1. item\n", "text line that is long enough to be text\n"] if i % 2 else ["- item\n", "2. item\n", "\n", "- item\n"]
put("lists.txt", storm[:8192])
put("dots.txt", ["." * 1022 + "\n"] * 4096 + [":" * 1022 + "\n"] * 4096)
put("amps.txt", ["&" * 1022 + "\n"] * 8192)
put("mails.txt", [("a@b.com " * 127)[:1022] + "\n"] * 8192)
put("delims.txt", [("x.org" + "," * 1017 + "y.org")[:1022] + "\n"] * 8192)
PY
mkdir -p "$work/small" "$work/small-out"
i=0
for f in /usr/share/doc/*/copyright; do
  i=$((i + 1)); cp "$f" "$work/small/doc$i.txt"
  [ $i -ge 2000 ] && break
done
while [ "$(ls "$work/small" | wc -l)" -lt 2000 ]; do
  i=$((i + 1)); head -c 3000 "$work/prose.txt" >"$work/small/doc$i.txt"
done

set -o pipefail

# --- A md4c renderer harness, with bare addresses made links as lumivert makes them ---
md4c=""
if [ -e /usr/include/md4c-html.h ]; then
  cat >"$work/md2html.c" <<'C'
#include <md4c-html.h>
#include <stdio.h>
#include <stdlib.h>
static void out(const MD_CHAR* text, MD_SIZE size, void* file) { fwrite(text, 1, size, file); }
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  FILE* in = fopen(argv[1], "rb");
  FILE* o = fopen(argv[2], "wb");
  if (!in || !o) return 1;
  size_t cap = 1 << 20, len = 0, n;
  char* buf = malloc(cap);
  while ((n = fread(buf + len, 1, cap - len, in)) > 0) {
    len += n;
    if (len == cap) buf = realloc(buf, cap *= 2);
  }
  int rc = md_html(buf, (MD_SIZE)len, out, o, MD_FLAG_PERMISSIVEAUTOLINKS, 0);
  fclose(o);
  free(buf);
  return rc;
}
C
  cc -O2 -o "$work/md2html" "$work/md2html.c" -lmd4c-html && md4c="$work/md2html"
fi

# --- Timing ---
printf '\n| program | input | median ms | MB/s | x cat |\n|---|---|---:|---:|---:|\n'
time_one() {  # label input command...
  local label=$1 input=$2; shift 2
  hyperfine -N -i --warmup 2 --runs "$runs" --export-json "$work/t.json" "$@" >/dev/null 2>&1 || return 0
  python3 - "$work/t.json" "$label" "$input" "$(stat -c %s "$work/$input")" "$work/cat.ms" <<'PY'
import json, sys, statistics
data = json.load(open(sys.argv[1]))["results"][0]
median = statistics.median(data["times"]) * 1000
label, name, size, catfile = sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
if label == "cat":
    open(catfile, "w").write(str(median))
cat = float(open(catfile).read())
print(f"| {label} | {name} | {median:.2f} | {size / 1e6 / (median / 1000):.0f} | {median / cat:.2f} |")
PY
}
for input in prose.txt big.txt urls.txt pre.txt lists.txt dots.txt amps.txt mails.txt delims.txt; do
  time_one cat "$input" "sh -c 'cat $work/$input > $work/out.cat'"
  time_one lumivert "$input" "$lumivert $work/$input $work/out.html"
  case "$input" in prose.txt|big.txt|urls.txt)
    time_one "lumivert --html5" "$input" "$lumivert --html5 $work/$input $work/out5.html"
    [ -n "$md4c" ] && time_one md4c "$input" "$md4c $work/$input $work/out.md4c"
    command -v cmark >/dev/null && time_one cmark "$input" "sh -c 'cmark $work/$input > $work/out.cmark'"
    if command -v txt2html >/dev/null && [ "$input" != big.txt ]; then
      time_one txt2html "$input" "txt2html --infile $work/$input --outfile $work/out.t2h"
    fi ;;
  esac
done

# 2,000 small documents, one process each.
cat >"$work/loop-cat.sh" <<SH
for f in $work/small/*.txt; do cat "\$f" > $work/small-out/x; done
SH
cat >"$work/loop-lumivert.sh" <<SH
for f in $work/small/*.txt; do $lumivert "\$f" $work/small-out/x.html; done
SH
cat >"$work/loop-cmark.sh" <<SH
for f in $work/small/*.txt; do cmark "\$f" > $work/small-out/x; done
SH
cp "$work/prose.txt" "$work/small.tag"
time_one cat small.tag "sh $work/loop-cat.sh"
time_one lumivert small.tag "sh $work/loop-lumivert.sh"
command -v cmark >/dev/null && time_one cmark small.tag "sh $work/loop-cmark.sh"
echo "(small.tag: 2,000 documents, one process each; MB/s not meaningful there)"

# --- The batch form: 2,000 small documents in one run; a 50 MB tree on one and two jobs ---
median_ms() {  # command -> the median of its runs, in milliseconds
  hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$work/b.json" "$1" >/dev/null 2>&1
  python3 -c 'import json, statistics, sys
times = json.load(open(sys.argv[1]))["results"][0]["times"]
print(f"{statistics.median(times) * 1000:.1f}")' "$work/b.json"
}
# The tree lies in memory (/dev/shm) where there is one: on a disk the two jobs wait for the
# disk's writes, and the figure measures the disk rather than the program.
trees=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  trees=$(mktemp -d -p /dev/shm lumivert-bench.XXXXXX)
  trap 'rm -rf "$work" "$trees"' EXIT
fi
mkdir -p "$trees/tree"
set +o pipefail
for part in $(seq 1 20); do
  mkdir -p "$trees/tree/part $part/sub"
  corpus | fold -s -w 72 | head -c 2600000 | split -C 25000 -d -a 3 --additional-suffix=.txt - \
    "$trees/tree/part $part/sub/doc"
done
set -o pipefail
tree_mb=$(du -sm "$trees/tree" | cut -f1)
cat >"$work/small-xargs.sh" <<SH
printf '%s\0' $work/small/*.txt |
  xargs -0 -P 2 -n 1 sh -c '$lumivert "\$1" "$work/small-out/\$(basename "\$1" .txt).html"; test \$? -eq 1' sh
SH
batch_small=$(median_ms "$lumivert --output-dir=$work/small-batch --quiet $work/small")
xargs_small=$(median_ms "sh $work/small-xargs.sh")
cat_small=$(median_ms "sh $work/loop-cat.sh")
jobs1=$(median_ms "$lumivert --output-dir=$trees/tree-out --quiet --jobs=1 $trees/tree")
jobs2=$(median_ms "$lumivert --output-dir=$trees/tree-out --quiet --jobs=2 $trees/tree")
printf '\n| batch form | median ms |\n|---|---:|\n'
echo "| 2,000 small documents, one batch run | $batch_small |"
echo "| 2,000 small documents, one process each (xargs -P2) | $xargs_small |"
echo "| 2,000 small documents, a cat loop | $cat_small |"
where="in /dev/shm"
[ "$trees" = "$work" ] && where="on disk"
echo "| $tree_mb MB tree $where, --jobs=1 | $jobs1 |"
echo "| $tree_mb MB tree $where, --jobs=2 | $jobs2 |"
python3 - "$batch_small" "$xargs_small" "$jobs1" "$jobs2" <<'PY'
import sys
batch, xargs, one, two = map(float, sys.argv[1:])
print(f"\n| bar | measured | held |\n|---|---:|---|")
print(f"| batch / process per file at most 0.20 | {batch / xargs:.2f} | {'yes' if batch / xargs <= 0.2 else 'NO'} |")
print(f"| jobs=1 / jobs=2 at least 1.7 | {one / two:.2f} | {'yes' if one / two >= 1.7 else 'NO'} |")
PY

# --- Instructions per input byte (callgrind), less a run on an empty file ---
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" >/dev/null 2>&1 || true
  awk '/^summary:/ { print $2 }' "$work/cg.out"
}
if command -v valgrind >/dev/null; then
  printf '\n| program | input | instructions per byte |\n|---|---|---:|\n'
  base=$(instructions "$lumivert" "$work/empty.txt" "$work/out.html")
  base5=$(instructions "$lumivert" --html5 "$work/empty.txt" "$work/out5.html")
  ratios=()
  for input in prose.txt urls.txt; do
    size=$(stat -c %s "$work/$input")
    n=$(instructions "$lumivert" "$work/$input" "$work/out.html")
    n5=$(instructions "$lumivert" --html5 "$work/$input" "$work/out5.html")
    echo "| lumivert | $input | $(python3 -c "print(f'{($n - $base) / $size:.1f}')") |"
    echo "| lumivert --html5 | $input | $(python3 -c "print(f'{($n5 - $base5) / $size:.1f}')") |"
    # The modern page may cost at most 1.5 times the classic page's instructions per byte.
    ratios+=("$(python3 -c 'import sys
n, base, n5, base5 = map(int, sys.argv[2:])
r = (n5 - base5) / (n - base)
within = "yes" if r <= 1.5 else "NO"
print(f"| {sys.argv[1]} | {r:.2f} | {within} |")' "$input" "$n" "$base" "$n5" "$base5")")
    if [ -n "$md4c" ]; then
      mb=$(instructions "$md4c" "$work/empty.txt" "$work/out.md4c")
      m=$(instructions "$md4c" "$work/$input" "$work/out.md4c")
      echo "| md4c | $input | $(python3 -c "print(f'{($m - $mb) / $size:.1f}')") |"
    fi
  done
  printf '\n| input | html5 / classic, instructions per byte | within 1.5 |\n|---|---:|---|\n'
  printf '%s\n' "${ratios[@]}"
fi
