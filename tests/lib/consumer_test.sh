#!/usr/bin/env bash
# The library as another project uses it: cmake --install into a fresh prefix, then a C program,
# compiled as C, links it through pkg-config (shared, and static with --static) and through
# find_package(lumivert), and each converts documents into the program's own pages.
# Arguments: cmake, the build folder, the source folder, the program.
set -euo pipefail
cmake=$1
build=$(realpath "$2")
source=$(realpath "$3")
program=$(realpath "$4")

for tool in pkg-config cc; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (apt-get install pkgconf gcc)"
    [ -n "${CI:-}" ] && exit 1
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  echo "FAIL: cmake --install"; cat "$work/install.log"; exit 1
fi

fail=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi
}

# The library's version is the header's; its major number is the soname's and the symbols'.
version=$(sed -n 's/^#define LUMIVERT_VERSION_STRING "\(.*\)"$/\1/p' "$source/include/lumivert.h")
major=${version%%.*}
libdir=$(dirname "$(find "$prefix" -name "liblumivert.so.$major" | head -n 1)")
check "liblumivert.so.$major is installed" '[ -f "$libdir/liblumivert.so.$major" ]'
check "liblumivert.so names liblumivert.so.$major" \
  '[ "$(readlink "$libdir/liblumivert.so")" = "liblumivert.so.$major" ]'
check "its soname is liblumivert.so.$major" \
  'readelf -d "$libdir/liblumivert.so.$major" | grep -q "SONAME.*\[liblumivert\.so\.$major\]"'
check "it exports the C API, under the symbol version LUMIVERT_$major, and nothing else" \
  '[ -z "$(nm -D --defined-only "$libdir/liblumivert.so.$major" | awk "{print \$3}" |
          grep -v "^lumivert_.*@@LUMIVERT_$major$" | grep -v "^LUMIVERT_$major$")" ]'
check "liblumivert.a, lumivert.h and lumivert(3) are installed" \
  '[ -f "$libdir/liblumivert.a" ] && [ -f "$prefix/include/lumivert.h" ] &&
   [ -f "$prefix/share/man/man3/lumivert.3" ]'
if command -v groff >/dev/null 2>&1; then
  warnings=$(groff -man -ww -z "$source/man/lumivert.3" 2>&1 || true)
  check "groff -man -ww -z reports no warning on lumivert(3)${warnings:+: $warnings}" '[ -z "$warnings" ]'
fi

export PKG_CONFIG_PATH="$libdir/pkgconfig"
check "pkg-config knows lumivert $(pkg-config --modversion lumivert 2>&1)" \
  '[ "$(pkg-config --modversion lumivert)" = "$version" ]'
flags=(-std=c99 -pedantic -Wall -Wextra -Werror)
# shellcheck disable=SC2046
cc "${flags[@]}" "$source/tests/lib/convert.c" $(pkg-config --cflags --libs lumivert) \
  -Wl,-rpath,"$libdir" -o "$work/convert_shared"
# The static library alone: no liblumivert.so may be found.
# shellcheck disable=SC2046
cc "${flags[@]}" "$source/tests/lib/convert.c" $(pkg-config --cflags lumivert) \
  "$libdir/liblumivert.a" $(pkg-config --static --libs-only-l lumivert | sed 's/-llumivert//') \
  -o "$work/convert_static"
check "the static program needs no liblumivert.so" \
  '! readelf -d "$work/convert_static" | grep -q liblumivert'

if ! "$cmake" -S "$source/tests/lib/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DLUMIVERT_WANTED="$major.0" >"$work/consumer.log" 2>&1 ||
  ! "$cmake" --build "$work/consumer" >>"$work/consumer.log" 2>&1; then
  echo "FAIL: a project with find_package(lumivert)"; cat "$work/consumer.log"; exit 1
fi
# A project built for the previous major version does not take this one.
check "find_package(lumivert $((major - 1)).0) refuses $version" \
  '! "$cmake" -S "$source/tests/lib/consumer" -B "$work/older" -DCMAKE_PREFIX_PATH="$prefix" \
     -DLUMIVERT_WANTED="$((major - 1)).0" >"$work/older.log" 2>&1'

# The same document, made by the program and by each caller, in both profiles.
export SOURCE_DATE_EPOCH=889228800 LC_ALL=C.UTF-8
for document in "$source"/tests/golden/html5_report/in/report.txt \
    "$source"/tests/golden/html5_national/in/latin.txt; do
  cp "$document" "$work/doc.txt"
  for profile in classic html5; do
    option=()
    [ "$profile" = html5 ] && option=(--html5)
    (cd "$work" && "$program" doc.txt doc.html "${option[@]}" >/dev/null) || true
    for caller in "$work/convert_shared" "$work/convert_static" \
        "$work/consumer/convert_shared" "$work/consumer/convert_static"; do
      "$caller" "$profile" <"$work/doc.txt" >"$work/lib.html" 2>/dev/null
      check "$(basename "$(dirname "$caller")")/$(basename "$caller") $profile $(basename "$document") is the program's page" \
        'cmp -s "$work/lib.html" "$work/doc.html"'
      "$caller" "$profile" "$work/doc.txt" >"$work/file.html" 2>/dev/null
      check "... and so is its page of the file" 'cmp -s "$work/file.html" "$work/doc.html"'
    done
  done
done

exit "$fail"
