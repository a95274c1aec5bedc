#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, address and undefined-behaviour sanitizers) and runs
# every target for SECONDS on a scratch copy of its seed corpus. Any crash, leak, sanitizer report,
# broken property or timeout fails the script; the input that caused it is left in the artifact
# folder it names. The checked-in corpus is never changed.
#
#   fuzz/run_all.sh SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:?usage: fuzz/run_all.sh SECONDS}
targets=(fuzz_convert fuzz_html5 fuzz_link_line fuzz_autolink fuzz_image_probe fuzz_ini fuzz_decode)

# clang with its libFuzzer runtime; CI and developer machines run as root and install it here.
need=()
for pkg in clang libclang-rt-14-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ "${#need[@]}" -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"

failed=()
for target in "${targets[@]}"; do
  mkdir -p "$work/$target" "$work/run-$target"
  cp fuzz/corpus/"$target"/* "$work/$target"/
  echo "== $target: ${seconds}s"
  # The link passes probe image names relative to the current folder: give them an empty one.
  # A target's dictionary, if it has one, gives the mutator the shapes it should put together.
  dictionary=()
  [ -f "fuzz/$target.dict" ] && dictionary=(-dict="$root/fuzz/$target.dict")
  if (cd "$work/run-$target" && "$root/build/fuzz/fuzz/$target" "${dictionary[@]}" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$root/$artifacts/$target-" "$work/$target" \
        >"$work/$target.log" 2>&1); then
    grep -E '^(stat::number_of_executed_units|Done )' "$work/$target.log" || true
  else
    tail -n 40 "$work/$target.log"
    failed+=("$target")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $artifacts/)"
  exit 1
fi
echo "fuzzing: no findings"
