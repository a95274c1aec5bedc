#!/usr/bin/env bash
# cpack -G DEB from the build folder, with the package and cpack's staging tree in a scratch
# folder: the package holds the program and its man page, carries the control fields a Debian
# archive wants, depends on the C and C++ runtime only, and its program runs.
# Arguments: cpack, the build folder.
set -euo pipefail
cpack=$1
build=$(realpath "$2")

for tool in "$cpack" dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (apt-get install cmake dpkg)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! (cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") \
    >"$work/cpack.log" 2>&1; then
  echo "FAIL: cpack -G DEB"; cat "$work/cpack.log"; exit 1
fi
debs=("$work"/out/*.deb)
if [ "${#debs[@]}" != 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: cpack made no single .deb"; ls -la "$work/out"; cat "$work/cpack.log"; exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

fail=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi
}

contents=$(dpkg-deb -c "$deb")
check "the package holds ./usr/bin/lumivert" 'grep -qE "^-rwx.* \./usr/bin/lumivert$" <<<"$contents"'
check "the package holds the man page" \
  'grep -qE " \./usr/share/man/man1/lumivert\.1(\.gz)?$" <<<"$contents"'
check "the package holds README.md" 'grep -qE " \./usr/share/doc/lumivert/README\.md$" <<<"$contents"'

field() { dpkg-deb -f "$deb" "$1"; }
check "Package is lumivert" '[ "$(field Package)" = lumivert ]'
check "Version is 1.4 (got $(field Version))" '[[ "$(field Version)" == 1.4* ]]'
check "Maintainer is set (got $(field Maintainer))" 'grep -q "<.*@.*>" <<<"$(field Maintainer)"'
check "Section is text (got $(field Section))" '[ "$(field Section)" = text ]'
check "Description has a summary and a long text" \
  'description=$(field Description); [ "$(wc -l <<<"$description")" -ge 2 ] && grep -q "^[^ ].*HTML" <<<"$description"'

dpkg-deb -x "$deb" "$work/root"
program="$work/root/usr/bin/lumivert"

# A dynamically linked program depends on the C and C++ runtime only (a sanitizer build also on
# the sanitizer runtimes); a static one on nothing.
depends=$(field Depends)
others=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//; /^$/d' |
  grep -vE '^(libc6|libstdc\+\+6|libgcc-s1|libasan[0-9]+|libubsan[0-9]+)$' || true)
if readelf -d "$program" | grep -q NEEDED; then
  check "Depends names libc6 (got: $depends)" 'grep -qE "(^|, )libc6( |,|$)" <<<"$depends"'
else
  check "a static program depends on nothing (got: ${depends:-nothing})" '[ -z "$depends" ]'
fi
check "Depends names nothing beyond the runtime libraries (extra: ${others:-none})" '[ -z "$others" ]'

# The packaged program, unpacked, runs.
set +e
usage=$(cd "$work" && LC_ALL=C "$work/root/usr/bin/lumivert" -? 2>&1)
status=$?
set -e
check "the packaged lumivert -? shows the usage text with status 0 (got $status)" \
  '[ "$status" = 0 ] && grep -q "Usage: lumivert" <<<"$usage"'
exit "$fail"
