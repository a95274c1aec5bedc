#!/usr/bin/env bash
# The library in-process and the Dask run, each against the batch form over the same 2,000 small
# documents, as ratios from one run. Usage: bench/library.sh [--quick]
# PYTHON (default /usr/bin/python3, with Debian's Dask) runs the Dask part; the lumivert module
# is taken from the release build, or from LUMIVERT_PYTHONPATH.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=15
[ "${1:-}" = --quick ] && runs=5
python=${PYTHON:-/usr/bin/python3}

cmake --preset release >/dev/null
cmake --build --preset release -j1 --target lumivert library_bench lumivert_python >/dev/null
lumivert=$root/build/release/lumivert
library_bench=$root/build/release/bench/library_bench
pythonpath=${LUMIVERT_PYTHONPATH:-$root/build/release/python}

# Documents and pages in memory where there is /dev/shm: the disk would decide otherwise.
base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d -p "$base" lumivert-library.XXXXXX)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1700000000 LC_ALL=C

# 2,000 small documents of real text, as bench/compare.sh makes them.
mkdir -p "$work/small"
i=0
for f in /usr/share/doc/*/copyright; do
  i=$((i + 1))
  cp "$f" "$work/small/doc$i.txt"
  [ $i -ge 2000 ] && break
done
set +o pipefail
while [ "$(ls "$work/small" | wc -l)" -lt 2000 ]; do
  i=$((i + 1))
  cat /usr/share/common-licenses/* | head -c 3000 >"$work/small/doc$i.txt"
done
set -o pipefail
kb=$(du -sk "$work/small" | cut -f1)

median_ms() {  # command -> the median of its runs, in milliseconds
  hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$work/h.json" "$1" >/dev/null 2>&1
  python3 -c 'import json, statistics, sys
times = json.load(open(sys.argv[1]))["results"][0]["times"]
print(f"{statistics.median(times) * 1000:.1f}")' "$work/h.json"
}
batch() {  # jobs [options] -> the batch form's median over the documents
  local jobs=$1
  shift
  median_ms "$lumivert --output-dir=$work/out --quiet --jobs=$jobs $* $work/small"
}

# --- (a) The library in-process against the batch form, one job ---
batch1=$(batch 1)
batch1_html5=$(batch 1 --html5)
if [ -x "$library_bench" ]; then
  "$library_bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=json "$work/small" >"$work/library.json" 2>/dev/null
  python3 - "$work/library.json" "$batch1" "$batch1_html5" "$kb" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))["benchmarks"]
batch = {"classic": float(sys.argv[2]), "html5": float(sys.argv[3])}
print(f"\n| 2,000 small documents ({sys.argv[4]} KB) | batch --jobs=1 ms | library ms | "
      "library / batch | per document, batch | per document, library |")
print("|---|---:|---:|---:|---:|---:|")
for profile in ("classic", "html5"):
    row = next(b for b in data if b["name"] == f"LibraryFolder/{profile}_median")
    library = row["real_time"]
    print(f"| {profile} | {batch[profile]:.0f} | {library:.0f} | {library / batch[profile]:.2f} | "
          f"{batch[profile] / 2:.0f} us | {library / 2:.0f} us |")
print("\n| one call, a one-line document | us |\n|---|---:|")
for profile in ("classic", "html5"):
    row = next(b for b in data if b["name"] == f"LibraryOneLine/{profile}_median")
    print(f"| {profile} | {row['real_time']:.1f} |")
PY
else
  echo "(no $library_bench: the library's target lumivert_static is not in this build)"
fi

# --- (b) The Dask run against the batch form, two jobs ---
batch2_html5=$(batch 2 --html5)
echo
echo "batch form --html5: --jobs=1 $batch1_html5 ms, --jobs=2 $batch2_html5 ms"
PYTHONPATH="$pythonpath${PYTHONPATH:+:$PYTHONPATH}" \
  "$python" "$root/bench/dask_run.py" "$work/small" "$work/dask-out" "$runs" "$batch2_html5"
