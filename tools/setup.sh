#!/usr/bin/env bash
# Installs what a Debian machine lacks for lumivert, and nothing else: a machine that has it all
# gets no apt-get run at all, not even `apt-get update`. Needs root; other users go through sudo.
#
#   tools/setup.sh build   the compiler and build tools: enough for the program
#   tools/setup.sh test    the above, plus everything the whole test suite, the clang, sanitizer
#                          and fuzz runs, .ci/run's checks and tests/memcheck.sh use, and the
#                          Nu HTML checker
#
# The Nu HTML checker (npm package vnu-jar) lands in /opt/lumivert-tools, so tests find it there
# without a network: java -jar /opt/lumivert-tools/node_modules/vnu-jar/build/dist/vnu.jar
set -euo pipefail

level=${1:-}
if [ "$level" != build ] && [ "$level" != test ]; then
  echo "usage: tools/setup.sh build|test" >&2
  exit 2
fi

build_packages=(cmake ninja-build g++)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev # unit tests, benchmarks
  lighttpd curl                              # the gateway behind a real web server
  chromium python3                           # the pages in a real browser
  txt2html                                   # the structure table's peer converter
  file imagemagick-6-doc webp                # real image samples, measured by file; cwebp
  groff-base dpkg-dev                        # the man page lint, the Debian package
  clang libclang-rt-14-dev                   # the clang preset; fuzz/run_all.sh's libFuzzer
  clang-tidy                                 # tools/tidy.sh (run-clang-tidy)
  valgrind                                   # tests/memcheck.sh
  time                                       # bench/limits.sh's peak memory (GNU time)
  pkgconf                                    # a C program links the library through pkg-config
  clang-format                               # .ci/run's formatting check
  flake8                                     # .ci/run's Python lint (pyflakes, pycodestyle)
  default-jre-headless                       # runs the Nu HTML checker
  python3-dev python3-pybind11 pybind11-dev  # the Python module
  python3-pytest python3-venv                # its tests, its pip install
  python3-distributed                        # archives converted on a Dask cluster
  parallel                                   # the batch form under GNU parallel (bench/)
)
vnu_version=26.10.12
tools=/opt/lumivert-tools
vnu=$tools/node_modules/vnu-jar

# Runs a command as root: directly, or through sudo for other users.
as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "installing needs root, and sudo is not installed: run tools/setup.sh as root" >&2
    return 1
  fi
}

# Runs a command with its output kept back; prints the output only when the command fails.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    cat "$log" >&2
    echo "tools/setup.sh: failed ($status): $*" >&2
  fi
  rm -f "$log"
  return "$status"
}

wanted=("${build_packages[@]}")
if [ "$level" = test ]; then
  wanted+=("${test_packages[@]}")
  # Node.js may come from elsewhere with its own npm, which Debian's npm package would clash with.
  command -v npm >/dev/null 2>&1 || wanted+=(npm)
fi

# A package removed with its configuration kept is still known to dpkg, but not installed.
missing=()
for package in "${wanted[@]}"; do
  dpkg -s "$package" 2>/dev/null | grep -x 'Status: install ok installed' >/dev/null ||
    missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing ${missing[*]}"
  quietly as_root apt-get update -qq
  quietly as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# The package's install script would fetch a Java runtime of its own where it finds none: it is
# skipped, Debian's runtime above is the one used.
if [ "$level" = test ] && ! { [ -f "$vnu/build/dist/vnu.jar" ] &&
    grep -Eqs "\"version\": *\"$vnu_version\"" "$vnu/package.json"; }; then
  echo "installing vnu-jar $vnu_version in $tools"
  quietly as_root npm install --prefix "$tools" --ignore-scripts --no-audit --no-fund \
    --loglevel=error "vnu-jar@$vnu_version"
fi
