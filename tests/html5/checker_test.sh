#!/usr/bin/env bash
# The modern pages against the W3C Nu HTML Checker, which must report no error at all: the golden
# pages of every tests/golden/html5_* case, the pages of 20 real documents of this machine
# (licences, FAQs, NEWS, READMEs, changelogs, copyright files) and of the 15 documents of the
# structure table (tests/structure/docs), the pages of a mail folder and its
# list page, a --fragment page inside a minimal page of a site template, a gateway response, and
# the batch form's index pages with the modern pages that link to them.
# The checker runs once, on all the pages: its Java runtime is slow to start.
#
#   checker_test.sh LUMIVERT SOURCE_DIR
#
# Without Java or the checker (tools/setup.sh test installs both) the test is skipped (77),
# unless CI is set: there a missing checker fails.
set -euo pipefail
program=$(realpath "$1")
source_dir=$(realpath "$2")
vnu=/opt/lumivert-tools/node_modules/vnu-jar/build/dist/vnu.jar
epoch=889272000
wanted_documents=20

missing=""
command -v java >/dev/null 2>&1 || missing="Java (apt-get install default-jre-headless)"
[ -f "$vnu" ] || missing="${missing:+$missing and }the Nu HTML checker ($vnu)"
if [ -n "$missing" ]; then
  if [ -n "${CI:-}" ]; then
    echo "FAIL: $missing is not installed, and CI needs this test: run tools/setup.sh test"
    exit 1
  fi
  echo "SKIP: $missing is not installed (tools/setup.sh test installs it)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pages=()
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the program in a folder under the C locale and a fixed date; a completed run ends with
# status 1. Standard output goes to the file named first.
convert_in() {  # FOLDER STDOUT ARGS...
  local folder=$1 stdout=$2 status=0
  shift 2
  (cd "$folder" && LC_ALL=C SOURCE_DATE_EPOCH=$epoch "$program" "$@" >"$stdout" 2>&1) ||
    status=$?
  if [ "$status" != 1 ]; then
    fail "lumivert $* (in $folder) ended with status $status, not 1"
    head -c 2000 "$stdout"
    return 1
  fi
}

# --- The golden pages ---
shopt -s nullglob
for page in "$source_dir"/tests/golden/html5_*/out/*.html "$source_dir"/tests/golden/html5_*/out/*.htm; do
  pages+=("$page")
done
shopt -u nullglob
echo "golden pages: ${#pages[@]}"

# --- Real documents ---
# Candidates in a fixed order, of every kind, from packages every Debian system has or
# tools/setup.sh test installs; the first 20 that exist are converted.
candidates=(
  /usr/share/common-licenses/GPL-3
  /usr/share/common-licenses/Apache-2.0
  /usr/share/common-licenses/Artistic
  /usr/share/common-licenses/MPL-2.0
  /usr/share/common-licenses/BSD
  /usr/share/common-licenses/GFDL-1.3
  /usr/share/doc/base-files/FAQ
  /usr/share/doc/valgrind/FAQ.txt.gz
  /usr/share/doc/grep/NEWS.gz
  /usr/share/doc/groff-base/NEWS.gz
  /usr/share/doc/tar/NEWS.gz
  /usr/share/doc/grep/README
  /usr/share/doc/lighttpd/README
  /usr/share/doc/valgrind/README
  /usr/share/doc/apt/README.md.gz
  /usr/share/doc/curl/changelog.Debian.gz
  /usr/share/doc/gzip/changelog.gz
  /usr/share/doc/coreutils/copyright
  /usr/share/doc/curl/copyright
  /usr/share/doc/dpkg-dev/copyright
  # Stand-ins, should any of the above be missing.
  /usr/share/doc/bash/README.gz
  /usr/share/doc/bash/POSIX.gz
  /usr/share/doc/groff-base/PROBLEMS.gz
  /usr/share/doc/sed/sedfaq.txt.gz
  /usr/share/doc/util-linux/howto-contribute.txt.gz
  /usr/share/doc/python3/python-policy.txt.gz
  /usr/share/doc/lighttpd/NEWS.Debian.gz
  /usr/share/doc/bash/NEWS.gz
  /usr/share/doc/dpkg/changelog.gz
  /usr/share/doc/base-files/copyright
  /usr/share/common-licenses/LGPL-2.1
)
mkdir "$work/documents"
taken=0
for candidate in "${candidates[@]}"; do
  [ "$taken" -lt "$wanted_documents" ] || break
  [ -f "$candidate" ] || continue
  taken=$((taken + 1))
  # "/usr/share/doc/grep/NEWS.gz" -> "07-grep-NEWS.txt"
  name=$(printf '%02d-%s-%s' "$taken" "$(basename "$(dirname "$candidate")")" \
    "$(basename "$candidate" .gz)")
  case "$candidate" in
    *.gz) gzip -dc "$candidate" >"$work/documents/$name.txt" ;;
    *) cp "$candidate" "$work/documents/$name.txt" ;;
  esac
  if convert_in "$work/documents" "$work/documents/$name.out" --html5 "$name.txt" "$name.html"; then
    pages+=("$work/documents/$name.html")
  fi
done
if [ "$taken" -lt "$wanted_documents" ]; then
  fail "only $taken of the $wanted_documents real documents exist: run tools/setup.sh test"
fi
echo "real documents: $taken"

# --- The documents of the structure table ---
# The 15 original ones (SPLIT's third column), as before the added ones came.
mkdir "$work/structure"
awk -F '\t' '!/^#/ && $3 == "original" { print $1 }' "$source_dir"/tests/structure/SPLIT |
  while read -r name; do cp "$source_dir/tests/structure/docs/$name.txt" "$work/structure/"; done
structure_pages=0
for document in "$work"/structure/*.txt; do
  name=$(basename "$document" .txt)
  if convert_in "$work/structure" "$work/structure/$name.out" --html5 "$name.txt" "$name.html"; then
    pages+=("$work/structure/$name.html")
    structure_pages=$((structure_pages + 1))
  fi
done
echo "structure table documents: $structure_pages"

# --- A mail folder ---
mkdir "$work/mail"
for n in 1 2 3; do
  printf '%s\n' "From crew$n@ferry.example.org Mon Mar  2 09:1$n:00 1998" \
    "From: Crew $n <crew$n@ferry.example.org>" "To: office@ferry.example.org" \
    "Subject: Crossing $n & the <night> timetable" "" "Crossing $n" "" \
    "The boat leaves at 7 & 9; see https://ferry.example.org/times?crossing=$n#night." \
    "- the roster" "- the radio log" >"$work/mail/crossing$n.msg"
done
if convert_in "$work/mail" "$work/mail.out" /m --html5; then
  for page in mailindex.html crossing1.html crossing2.html crossing3.html; do
    if [ -f "$work/mail/$page" ]; then
      pages+=("$work/mail/$page")
    else
      fail "lumivert /m --html5 wrote no $page"
    fi
  done
fi

# --- A fragment inside a site's template ---
mkdir "$work/fragment"
printf '%s\n' "Ferry notes" "" "The boats leave at 7 & 9 when the weather is \"fair\"." "" \
  "- www.ferry.example.org" "- office@ferry.example.org" >"$work/fragment/notes.txt"
if convert_in "$work/fragment" "$work/fragment.out" --html5 --fragment notes.txt notes.part; then
  {
    printf '<!DOCTYPE html><html lang=en><head><meta charset=utf-8><title>t</title></head><body>'
    cat "$work/fragment/notes.part"
    printf '</body></html>\n'
  } >"$work/fragment/notes.html"
  pages+=("$work/fragment/notes.html")
fi

# --- A gateway response ---
# A web server's CGI sets GATEWAY_INTERFACE; the page follows the header's empty line.
mkdir "$work/gateway"
: >"$work/gateway/lumivert.gate"
printf '%s\n' "Ferry news" "" "The night crossing runs again from Monday & costs less." \
  "Write to news@ferry.example.org or see <https://ferry.example.org/news>." \
  >"$work/gateway/lumivert.txt"
if GATEWAY_INTERFACE=CGI/1.1 convert_in "$work/gateway" "$work/gateway.out" --html5; then
  if ! grep -q '^\r\?$' "$work/gateway.out"; then
    fail "the gateway response has no empty line after its header"
    head -c 500 "$work/gateway.out"
  else
    sed '1,/^\r\?$/d' "$work/gateway.out" >"$work/gateway/response.html"
    pages+=("$work/gateway/response.html")
  fi
fi

# --- The batch form's index pages ---
# Folders of pages and a folder between them and the root, names to escape and to encode, a
# Latin-1 name; the modern pages link up to their index. An index page is a whole modern page
# also beside classic pages and fragments. A batch run that converts all ends with 0.
mkdir -p "$work/index/tree/a dir/deeper" "$work/index/tree/x/y"
printf '%s\n' "Ferry notes" "" "The boats leave at 7 & 9." >"$work/index/tree/notes.txt"
printf '%s\n' "Q&A <night> \"crossing\"" "" "Answers." >"$work/index/tree/a dir/q&a \"<1>\".txt"
printf '%s\n' "Deeper" "" "Text." >"$work/index/tree/a dir/deeper/javascript:alert(1).txt"
printf 'Caf\xe9\n\nLatin-1.\n' >"$work/index/tree/x/y/caf$(printf '\xe9').txt"
runs=0
for profile in "--html5 --toc" "/s" "--html5 --fragment --css=site.css"; do
  runs=$((runs + 1))
  out="$work/index/out$runs"
  # Fragments and classic pages are no whole modern pages: only their index pages are checked.
  wanted=index.html
  [ "$runs" = 1 ] && wanted='*.html'
  status=0
  # shellcheck disable=SC2086 # the profile's options are words of their own
  (cd "$work/index" && LC_ALL=C SOURCE_DATE_EPOCH=$epoch "$program" --output-dir="$out" --index \
    $profile tree >"$out.log" 2>&1) || status=$?
  if [ "$status" != 0 ]; then
    fail "lumivert --output-dir --index $profile ended with status $status, not 0"
    head -c 2000 "$out.log"
    continue
  fi
  index_pages=0
  while IFS= read -r -d '' page; do
    pages+=("$page")
    index_pages=$((index_pages + 1))
  done < <(find "$out" -name "$wanted" -print0 | sort -z)
  echo "batch pages with --index $profile: $index_pages"
done

# --- The checker, once for all pages ---
echo "checking ${#pages[@]} pages"
status=0
java -jar "$vnu" --errors-only "${pages[@]}" >"$work/vnu.log" 2>&1 || status=$?
if [ "$status" != 0 ] || [ -s "$work/vnu.log" ]; then
  errors=$(grep -c ': error:' "$work/vnu.log" || true)
  fail "the Nu HTML checker reports $errors errors (status $status):"
  sed "s|$work/||g" "$work/vnu.log"
else
  echo "ok: the Nu HTML checker reports no error in ${#pages[@]} pages"
fi

[ "$failures" = 0 ]
