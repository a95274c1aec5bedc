#!/usr/bin/env bash
# The batch form on real documentation, in two hyperfine runs whose commands are timed side by
# side, so that the ratios hold on a shared machine:
#   1. the documents of /usr/share/doc that a walk takes (READMEs, NEWS, changelogs, copyright
#      files, *.txt, *.md; compressed ones unpacked), converted by one batch run against one
#      lumivert process per file, on one job and on two (xargs -P2);
#   2. 64 MB of those documents, --jobs=2 against --jobs=1, classic and modern pages; beside
#      them gzip over two halves of 12 MB of the text, one after the other against both at once,
#      which is how much of a second processor the machine had to give during the run.
# Trees and pages lie in /dev/shm where there is one, so that the disk is not what is measured.
#
#   bench/batch_speed.sh [--no-install] [--runs=N] [LUMIVERT]
#
# Without LUMIVERT it builds the release preset's program. Prints the load before and after,
# hyperfine's means and the ratios with their bars: batch / per file at most 1.2 (0.2 over),
# --jobs=1 / --jobs=2 at least 1.7.
set -euo pipefail
cd "$(dirname "$0")/.."
install=yes runs=10 lumivert=
for arg in "$@"; do
  case "$arg" in
    --no-install) install=no ;;
    --runs=*) runs=${arg#--runs=} ;;
    *) lumivert=$(realpath "$arg") ;;
  esac
done

if ! command -v hyperfine >/dev/null; then
  if [ "$install" = no ]; then
    echo "hyperfine is not installed (apt-get install hyperfine)" >&2
    exit 1
  fi
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq hyperfine >/dev/null
fi
if [ -z "$lumivert" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target lumivert >/dev/null
  lumivert=$(pwd)/build/release/lumivert
fi

parent=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && parent=/dev/shm
work=$(mktemp -d -p "$parent" lumivert-batch-speed.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Neither run reads a configuration file; every page is made under the C locale.
export HOME=$work LC_ALL=C

# --- The trees ---
# docs/: every document of /usr/share/doc that the default selection takes, as text, with no two
# of a folder deriving the same page name (so one process per file writes the same pages).
# big/: the first 64 MB of them, in the walk's order. pairs: "INPUT\0PAGE\0" of docs/ for xargs.
python3 - "$work" <<'PY'
import fnmatch, gzip, os, sys
work = sys.argv[1]
globs = ["*.txt", "*.text", "*.md", "readme*", "news*", "changelog*", "changes*", "history*",
         "faq*", "todo*", "install*", "authors*", "thanks*", "copying*", "license*", "licence*",
         "copyright"]
skip = ("htm", "html", "xhtml", "pdf", "png", "jpg", "gif", "zip", "tar", "bz2", "xz", "zst")
big_bytes = 64 << 20
limit = 8 << 20

def wanted(name):
    low = name.lower()
    ext = low.rsplit(".", 1)[1] if "." in low else ""
    return ext not in skip and any(fnmatch.fnmatchcase(low, g) for g in globs)

def derived(name):
    return (name[:name.rfind(".")] if "." in name else name) + ".html"

big_total = 0
pairs = []
for folder, subfolders, files in os.walk("/usr/share/doc"):
    subfolders.sort()
    relative = os.path.relpath(folder, "/usr/share/doc")
    taken = set()
    for name in sorted(files):
        path = os.path.join(folder, name)
        if os.path.islink(path) or not os.path.isfile(path):
            continue
        text_name = name[:-3] if name.endswith(".gz") else name
        if not wanted(text_name) or derived(text_name) in taken:
            continue
        try:
            opener = gzip.open if name.endswith(".gz") else open
            with opener(path, "rb") as source:
                data = source.read(limit + 1)
        except (OSError, EOFError):
            continue
        if len(data) > limit or b"\0" in data[:8192]:
            continue
        taken.add(derived(text_name))
        for tree in ["docs"] + (["big"] if big_total < big_bytes else []):
            into = os.path.normpath(os.path.join(work, tree, relative))
            os.makedirs(into, exist_ok=True)
            with open(os.path.join(into, text_name), "wb") as out:
                out.write(data)
        big_total += len(data)
        page_folder = os.path.normpath(os.path.join(work, "docs-files", relative))
        os.makedirs(page_folder, exist_ok=True)
        pairs.append((os.path.join(work, "docs", relative, text_name),
                      os.path.join(page_folder, derived(text_name))))
with open(os.path.join(work, "pairs"), "wb") as out:
    for source, page in pairs:
        out.write(os.fsencode(os.path.normpath(source)) + b"\0" + os.fsencode(page) + b"\0")
PY
docs_files=$(find "$work/docs" -type f | wc -l)
docs_mb=$(du -sm "$work/docs" | cut -f1)
big_files=$(find "$work/big" -type f | wc -l)
big_mb=$(du -sm "$work/big" | cut -f1)
echo "docs: $docs_files documents, $docs_mb MB; big: $big_files documents, $big_mb MB, in $parent"
set +o pipefail  # head closes its pipe early on purpose
find "$work/big" -type f -print0 | sort -z | xargs -0 cat 2>/dev/null | head -c 24000000 |
  split -b 12000000 - "$work/half-"
set -o pipefail
printf '%s\n' "$work"/half-* >"$work/halves"

# --- The runs ---
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Pages are made in the warm-up runs; the timed runs replace them, as every command does.
hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$work/docs.json" \
  -n "batch --jobs=1" "$lumivert --output-dir=$work/docs-batch1 --quiet --jobs=1 $work/docs" \
  -n "per file, one at a time" "xargs -0 -n 2 -a $work/pairs $lumivert" \
  -n "batch --jobs=2" "$lumivert --output-dir=$work/docs-batch2 --quiet --jobs=2 $work/docs" \
  -n "per file, two at a time" "xargs -0 -n 2 -P 2 -a $work/pairs $lumivert" \
  >"$work/docs.txt" 2>&1
# The classic page refuses documents of over 8,192 lines, a third of these bytes: the modern
# page, which has no such limit, converts them all.
hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$work/big.json" \
  -n "64 MB, classic, --jobs=1" "$lumivert --output-dir=$work/big-out1 --quiet --jobs=1 $work/big" \
  -n "64 MB, classic, --jobs=2" "$lumivert --output-dir=$work/big-out2 --quiet --jobs=2 $work/big" \
  -n "64 MB, --html5, --jobs=1" \
  "$lumivert --html5 --output-dir=$work/big-out3 --quiet --jobs=1 $work/big" \
  -n "64 MB, --html5, --jobs=2" \
  "$lumivert --html5 --output-dir=$work/big-out4 --quiet --jobs=2 $work/big" \
  -n "gzip, halves one after the other" "xargs -n 1 -P 1 -a $work/halves gzip -c" \
  -n "gzip, halves at once" "xargs -n 1 -P 2 -a $work/halves gzip -c" \
  >"$work/big.txt" 2>&1
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# The pages are the same whichever way they were made.
if ! diff -r -q "$work/docs-batch1" "$work/docs-files" >/dev/null ||
  ! diff -r -q "$work/docs-batch2" "$work/docs-files" >/dev/null; then
  echo "the batch form's pages differ from those of one process per file" >&2
  diff -r -q "$work/docs-batch1" "$work/docs-files" | head -5 >&2
fi

python3 - "$work/docs.json" "$work/big.json" <<'PY'
import json, sys
docs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
big = {r["command"]: r for r in json.load(open(sys.argv[2]))["results"]}

def show(results):
    for name, r in results.items():
        print(f"| {name} | {r['mean'] * 1000:.0f} | {r['stddev'] * 1000:.0f} | "
              f"{r['median'] * 1000:.0f} |")

print("\n| run | mean ms | σ ms | median ms |\n|---|---:|---:|---:|")
show(docs)
show(big)
print("\n| ratio | measured | bar | held |\n|---|---:|---|---|")
for jobs, batch, files in ((1, "batch --jobs=1", "per file, one at a time"),
                           (2, "batch --jobs=2", "per file, two at a time")):
    ratio = docs[batch]["mean"] / docs[files]["mean"]
    print(f"| batch / one process per file, {jobs} at a time | {ratio:.2f} | at most 1.2 | "
          f"{'yes' if ratio <= 1.2 else 'NO'} |")
for page in ("classic", "--html5"):
    speedup = big[f"64 MB, {page}, --jobs=1"]["mean"] / big[f"64 MB, {page}, --jobs=2"]["mean"]
    print(f"| --jobs=1 / --jobs=2, 64 MB, {page} | {speedup:.2f} | at least 1.7 | "
          f"{'yes' if speedup >= 1.7 else 'NO'} |")
machine = big["gzip, halves one after the other"]["mean"] / big["gzip, halves at once"]["mean"]
print(f"| the machine: gzip one after the other / at once | {machine:.2f} | 2 when idle | |")
PY
