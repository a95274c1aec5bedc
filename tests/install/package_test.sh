#!/usr/bin/env bash
# cpack -G DEB from the build folder, with the packages and cpack's staging tree in a scratch
# folder. Three packages, split as Debian splits a library: lumivert holds the program and its man
# page, carries the control fields a Debian archive wants, depends on the C and C++ runtime only,
# and its program runs; liblumivertN holds the shared library under its soname,
# liblumivert.so.N, with a shlibs file; liblumivert-dev the header, the static library and the
# files that find them. N is the major number of the header's LUMIVERT_VERSION_STRING.
# Arguments: cpack, the build folder, the source folder.
set -euo pipefail
cpack=$1
build=$(realpath "$2")
source=$(realpath "$3")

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
version=$(sed -n 's/^#define LUMIVERT_VERSION_STRING "\(.*\)"$/\1/p' "$source/include/lumivert.h")
major=${version%%.*}
debs=("$work"/out/lumivert_*.deb)
library=("$work"/out/liblumivert${major}_*.deb)
development=("$work"/out/liblumivert-dev_*.deb)
if [ "$(find "$work/out" -maxdepth 1 -name '*.deb' | wc -l)" != 3 ] || [ ! -f "${debs[0]}" ] ||
  [ ! -f "${library[0]}" ] || [ ! -f "${development[0]}" ]; then
  echo "FAIL: cpack made not the three packages"; ls -la "$work/out"; cat "$work/cpack.log"; exit 1
fi
deb=${debs[0]}
echo "packages: $(cd "$work/out" && echo *.deb)"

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

# The library's packages.
library_contents=$(dpkg-deb -c "${library[0]}" | awk '{print $6}')
check "liblumivert$major holds the shared library under its soname" \
  'grep -qE "^\./usr/lib/.*liblumivert\.so\.$major$" <<<"$library_contents"'
check "liblumivert$major holds no header, no static library, no liblumivert.so" \
  '! grep -qE "(\.h|\.a|\.so)$" <<<"$library_contents"'
check "liblumivert$major is in section libs" '[ "$(dpkg-deb -f "${library[0]}" Section)" = libs ]'
dpkg-deb -e "${library[0]}" "$work/library-control"
check "liblumivert$major has a shlibs file naming it" \
  'grep -q "^liblumivert $major liblumivert$major " "$work/library-control/shlibs"'
development_contents=$(dpkg-deb -c "${development[0]}" | awk '{print $6}')
for file in /usr/include/lumivert.h 'liblumivert\.a' 'liblumivert\.so' pkgconfig/lumivert\.pc \
    cmake/lumivert/lumivertConfig\.cmake; do
  check "liblumivert-dev holds $file" 'grep -qE "$file$" <<<"$development_contents"'
done
check "liblumivert-dev depends on liblumivert$major of its version" \
  '[ "$(dpkg-deb -f "${development[0]}" Depends)" = "liblumivert$major (= $(field Version))" ]'
exit "$fail"
