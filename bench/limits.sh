#!/usr/bin/env bash
# Peak memory of the modern page on documents past the classic page's limits: 100,000 lines, and
# one line of 10 MB. Prints the largest resident size of the whole process beside the input's size
# and fails when it is more than three times the input. Usage: bench/limits.sh [LUMIVERT]
# (without LUMIVERT, the release preset is built and its program taken).
set -euo pipefail
limit=3
lumivert=""
if [ $# -gt 0 ]; then lumivert=$(realpath "$1"); fi
cd "$(dirname "$0")/.."

# Without the tools the run is skipped (status 77, as CTest is told).
for tool in /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 77; }
done
if [ -z "$lumivert" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target lumivert >/dev/null
  lumivert=$(pwd)/build/release/lumivert
fi
[ -x "$lumivert" ] || { echo "no program at $lumivert" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- Inputs: the same bytes on every run ---
python3 - "$work" <<'PY'
import random, sys
rng = random.Random(17)
words = ("the of and to in is that for it as with was on be by this are from or at which "
         "harbour ferry weather report notes river table section value reader market north "
         "south morning evening timetable questions crossing departure passengers schedule "
         "tickets station island mainland captain vessel journey harbourmaster lighthouse "
         "conditions forecast afternoon announcement café naïve über").split()
# One word in a hundred is a web address and one a mail address.
population = words + ["https://example.org/x", "me@example.com"]
weights = [98 / len(words)] * len(words) + [1, 1]
draw = rng.choices(population, weights, k=1_000_000)
with open(sys.argv[1] + "/lines.txt", "w", encoding="utf-8") as f:
    for i in range(100_000):
        f.write(" ".join(draw[10 * i:10 * i + 10]) + "\n")
        if i % 20 == 19:
            f.write("\n")
# The same words on one line, cut at the first space from 10 MB on.
line = " ".join(rng.choices(population, weights, k=1_500_000)).encode()
with open(sys.argv[1] + "/line.txt", "wb") as f:
    f.write(line[:line.index(b" ", 10_000_000)] + b"\n")
PY

# The words of a page's text: its body without tags. Entities stand for single characters and
# never split or join words.
page_words() {
  sed -n '/^<body>$/,/^<\/body>$/p' "$1" | sed 's/<[^>]*>//g' | wc -w
}

printf '| input | size MB | max RSS MB | RSS / size | wall s | page |\n'
printf '|---|---:|---:|---:|---:|---|\n'
status=0
for input in lines line; do
  in=$work/$input.txt out=$work/$input.html
  # Exit status 1 is a completed run.
  run=0
  /usr/bin/time -f '%M %e' -o "$work/time" "$lumivert" --html5 "$in" "$out" >"$work/messages" || run=$?
  # time says first that the status was not 0.
  read -r rss_kb wall < <(tail -n 1 "$work/time")
  size=$(stat -c %s "$in")
  page=complete
  if [ "$run" -ne 1 ] || [ ! -s "$out" ]; then
    page="not written (status $run)"
  elif [ "$(tail -c 8 "$out")" != "</html>" ]; then
    page="cut short"
  elif [ "$(page_words "$out")" -ne "$(wc -w <"$in")" ]; then
    page="words lost: $(page_words "$out") of $(wc -w <"$in")"
  fi
  read -r size_mb rss_mb ratio over < <(awk -v kb="$rss_kb" -v size="$size" -v limit="$limit" \
    'BEGIN { r = kb * 1024 / size; printf "%.1f %.1f %.2f %d\n", size / 1e6, kb * 1024 / 1e6, r, (r > limit) }')
  printf '| %s | %s | %s | %s | %s | %s |\n' "$input.txt" "$size_mb" "$rss_mb" "$ratio" "$wall" "$page"
  if [ "$page" != complete ] || [ "$over" -eq 1 ]; then status=1; fi
done
[ "$status" -eq 0 ] || echo "FAILED: a page is incomplete or its peak memory is over $limit times its input" >&2
exit "$status"
