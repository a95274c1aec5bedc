#!/usr/bin/env python3
"""The structure a reader sees in real documents, measured on the modern page and on txt2html.

Each document in docs/ has a table in truth/ (NAME.tsv for NAME.txt), written by hand from
reading the document: the headings, the list items and the code blocks a reader sees. This
script converts every document with `lumivert --html5` and with `txt2html --titlefirst`, loads
both pages in headless Chromium, takes the block elements from the DOM Chromium built (h1-h6;
li and dt; pre) and matches them against the table:
  - a heading matches by its whole text,
  - a list item by its first words (a list marker left in the item's text is looked past),
  - a code block by its first line that is not blank,
all compared as their words: lower-case runs of ASCII letters and digits, so white space,
punctuation, emphasis marks and letters outside ASCII (which a page without a declared
character set may show garbled) do not count. An entry whose text holds no word (a flag "#"
of a definition list, a table's first line "|") is compared as its characters instead: an item
must begin with them, a code block's first line must be them. Matching keeps the
order of the document and pairs each entry at most once (the longest common subsequence).

SPLIT names, for every document, its half (tuning or held-out, drawn once at random) and its
set (original: the first 15 documents, added: the later ones). The report prints, as Markdown,
precision (matched / elements found) and recall (matched / entries in the table) per original
document and kind for both converters, then the totals over the original documents; then, for
each half, the totals over all its documents that have a table.

The bar, held on the original documents: on every kind, the modern page's total precision and
total recall are at least txt2html's, and over all kinds together its F1 score is higher.

Usage: measure.py LUMIVERT [--report-only] [--details] [--keep DIR]
  --report-only  exit 0 whether or not the bar is met
  --details      list, per document and converter, the entries missed and the elements found
                 that match no entry
  --keep DIR     leave the converted pages in DIR
Exit status: 0 when the bar is met (or with --report-only), 1 when it is not or a conversion or
a page load fails, 2 on a wrong command line or a malformed table, 77 when Chromium or txt2html
is not installed and CI is not set (under CI a missing tool fails).
"""

import concurrent.futures
import functools
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, str(HERE.parent / "pages_in_chromium"))
import chromium_test as browser  # noqa: E402  the same Chromium driver and DOM tree

SKIP = 77
KINDS = ("h", "li", "pre")
KIND_NAMES = {"h": "headings", "li": "list items", "pre": "code blocks"}
CONVERTERS = ("lumivert", "txt2html")
PROGRAM_TIMEOUT = 60  # seconds for one conversion
# Pages are built under the C locale with a fixed creation date, as every test of the program.
PROGRAM_ENV = {"LC_ALL": "C", "SOURCE_DATE_EPOCH": "889272000"}
HEADING_TAGS = {"h1", "h2", "h3", "h4", "h5", "h6"}
HALVES = ("tuning", "held-out")
SETS = ("original", "added")
# "- ", "* ", "o ", "1. ", "a) ", "(iv) " at the start of an item's text.
MARKER = re.compile(r"\s*(?:[-*+o\u2022\u00b7]|\(?(?:[0-9]+|[A-Za-z]|[ivxlcdm]+)[.)])\s+")


class TableError(Exception):
    pass


# --- Words ---

@functools.lru_cache(maxsize=None)
def words(text):
    """"`--srcdir=PATH'" -> ["srcdir", "path"]; "Loïc" -> ["lo", "c"] (a list not to change)"""
    return re.findall(r"[a-z0-9]+", text.lower())


def first_line(text):
    for line in text.splitlines():
        if line.strip():
            return line
    return ""


def squeezed(text):
    return " ".join(text.split())


def entry_key(text):
    """What an entry is compared by: its words, or, when it holds none, its characters."""
    return words(text) or squeezed(text)


def is_same(entry, found):
    """Headings match by their whole text, code blocks by their first line."""
    if isinstance(entry, str):
        return squeezed(found) == entry
    return words(found) == entry


def is_item_match(entry, found_text):
    """An item matches when its text begins with the entry's words, its marker looked past;
    an entry of no word, when the item's text begins with its characters."""
    if isinstance(entry, str):
        text = squeezed(found_text)
        return text == entry or text.startswith(entry + " ")
    texts = [found_text]
    marker = MARKER.match(found_text)
    if marker:
        texts.append(found_text[marker.end():])
    return any(words(text)[:len(entry)] == entry for text in texts)


MATCHERS = {"h": is_same, "li": is_item_match, "pre": is_same}


# --- The tables ---

def read_table(path):
    """[(kind, level, text)] of a hand-written table; raises TableError on a malformed row."""
    rows = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t", 2)
        where = f"{path.name}:{number}"
        if len(fields) != 3 or fields[0] not in KINDS:
            raise TableError(f"{where}: want KIND<TAB>LEVEL<TAB>TEXT, KIND one of {KINDS}")
        if not (fields[1] == "-" or fields[1].isdigit()) or not fields[2].strip() or (
                fields[0] == "h" and not words(fields[2])):
            raise TableError(f"{where}: LEVEL is a number or '-', TEXT is not blank "
                             "(a heading's holds a word)")
        rows.append(tuple(fields))
    return rows


def read_split(path):
    """{name: (half, set)} of SPLIT; raises TableError on a malformed row."""
    split = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 3 or fields[1] not in HALVES or fields[2] not in SETS:
            raise TableError(f"{path.name}:{number}: want DOCUMENT<TAB>HALF<TAB>SET, HALF one of "
                             f"{HALVES}, SET one of {SETS}")
        split[fields[0]] = (fields[1], fields[2])
    return split


# --- The page's blocks ---

def walk(node):
    """Every element below node, in document order."""
    for child in node.children:
        if isinstance(child, browser.Node):
            yield child
            yield from walk(child)


def page_blocks(dom):
    """{kind: [text]} of the body's block elements, in document order."""
    blocks = {kind: [] for kind in KINDS}
    bodies = dom.find_all("body")
    for element in walk(bodies[0]) if bodies else ():
        if element.tag in HEADING_TAGS:
            blocks["h"].append(browser.squeeze(element.text()))
        elif element.tag in ("li", "dt"):
            blocks["li"].append(browser.squeeze(element.text()))
        elif element.tag == "pre":
            blocks["pre"].append(first_line(element.text()).strip())
    return blocks


# --- Matching ---

def match(entries, found, is_match):
    """Index pairs (entry, found) of the longest order-keeping one-to-one matching."""
    rows, cols = len(entries), len(found)
    best = [[0] * (cols + 1) for _ in range(rows + 1)]
    for i in range(rows - 1, -1, -1):
        for j in range(cols - 1, -1, -1):
            if is_match(entries[i], found[j]):
                best[i][j] = best[i + 1][j + 1] + 1
            else:
                best[i][j] = max(best[i + 1][j], best[i][j + 1])
    pairs, i, j = [], 0, 0
    while i < rows and j < cols:
        if is_match(entries[i], found[j]) and best[i][j] == best[i + 1][j + 1] + 1:
            pairs.append((i, j))
            i, j = i + 1, j + 1
        elif best[i + 1][j] >= best[i][j + 1]:
            i += 1
        else:
            j += 1
    return pairs


def score(table, blocks):
    """{kind: (entries' texts, found texts, matched index pairs)} of one page against its table."""
    scored = {}
    for kind in KINDS:
        texts = [text for k, _, text in table if k == kind]
        entries = [entry_key(text) for text in texts]
        scored[kind] = (texts, blocks[kind], match(entries, blocks[kind], MATCHERS[kind]))
    return scored


class Tally:
    def __init__(self, entries=0, found=0, matched=0):
        self.entries, self.found, self.matched = entries, found, matched

    def add(self, other):
        self.entries += other.entries
        self.found += other.found
        self.matched += other.matched

    def precision(self):
        """None when nothing was found and nothing was to be found."""
        if self.found:
            return self.matched / self.found
        return None if not self.entries else 0.0

    def recall(self):
        return self.matched / self.entries if self.entries else None

    def f1(self):
        p, r = self.precision() or 0.0, self.recall() or 0.0
        return 2 * p * r / (p + r) if p + r else 0.0


def tally(scored_kind):
    texts, found, pairs = scored_kind
    return Tally(len(texts), len(found), len(pairs))


# --- Conversion ---

def run(command, cwd):
    env = dict(PROGRAM_ENV, PATH=os.environ.get("PATH", "/usr/bin:/bin"), HOME=cwd)
    try:
        return subprocess.run(command, cwd=cwd, capture_output=True, timeout=PROGRAM_TIMEOUT,
                              env=env)
    except subprocess.TimeoutExpired:
        return None


def convert(converter, program, work, name):
    """The page's path, or None (reported) when the converter failed."""
    source = f"{name}.txt"
    if converter == "lumivert":
        page, command, wanted = f"{name}.lumivert.html", [program, "--html5", source], 1
        command.append(page)
    else:
        page = f"{name}.txt2html.html"
        command, wanted = ["txt2html", "--titlefirst", "--outfile", page, source], 0
    result = run(command, work)
    if result is None or result.returncode != wanted or not (work / page).is_file():
        saw = "a time-out" if result is None else (result.returncode, result.stdout[-300:],
                                                   result.stderr[-300:])
        print(f"FAIL: {' '.join(command)} (saw {saw!r})")
        return None
    return work / page


def load(browser_path, work, page):
    result = browser.run_browser(browser.browser_command(browser_path, str(work)) +
                                 ["--dump-dom", page.as_uri()])
    if result is None or result.returncode != 0 or b"<html" not in result.stdout.lower():
        saw = "a time-out" if result is None else result.stderr.decode(errors="replace")[-500:]
        print(f"FAIL: Chromium loads {page.name} (saw {saw!r})")
        return None
    return browser.parse_dom(result.stdout.decode("utf-8", errors="replace"))


# --- The report ---

def figure(value):
    return "–" if value is None else f"{value:.2f}"


def cell(t):
    return f"{figure(t.precision())} / {figure(t.recall())}"


def print_report(results):
    """results: [(name, {converter: {kind: Tally}})]. Returns the totals."""
    head = ["document"]
    for kind in KINDS:
        head += [f"{KIND_NAMES[kind]}", "lumivert P / R", "txt2html P / R"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for name, by_converter in results:
        row = [name]
        for kind in KINDS:
            row.append(str(by_converter["lumivert"][kind].entries))
            row += [cell(by_converter[converter][kind]) for converter in CONVERTERS]
        print("| " + " | ".join(row) + " |")
    totals = add_up(results)
    row = ["**total**"]
    for kind in KINDS:
        row.append(str(totals["lumivert"][kind].entries))
        row += [f"**{cell(totals[c][kind])}**" for c in CONVERTERS]
    print("| " + " | ".join(row) + " |")
    print()
    print_totals(totals)
    return totals


def add_up(results):
    """{converter: {kind: Tally}} summed over results."""
    totals = {c: {k: Tally() for k in KINDS} for c in CONVERTERS}
    for _, by_converter in results:
        for converter in CONVERTERS:
            for kind in KINDS:
                totals[converter][kind].add(by_converter[converter][kind])
    return totals


def print_totals(totals):
    """Per kind and over all kinds: entries, and each converter's found, P, R and F1."""
    print("| kind | entries | lumivert found | lumivert P | lumivert R | lumivert F1 "
          "| txt2html found | txt2html P | txt2html R | txt2html F1 |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for kind in KINDS + ("all",):
        row = [KIND_NAMES.get(kind, "all kinds")]
        for converter in CONVERTERS:
            t = overall(totals[converter]) if kind == "all" else totals[converter][kind]
            if converter == "lumivert":
                row.append(str(t.entries))
            row += [str(t.found), figure(t.precision()), figure(t.recall()), f"{t.f1():.2f}"]
        print("| " + " | ".join(row) + " |")


def overall(by_kind):
    t = Tally()
    for kind in KINDS:
        t.add(by_kind[kind])
    return t


def print_details(name, converter, scored, out=sys.stdout):
    for kind in KINDS:
        texts, found, pairs = scored[kind]
        matched_entries = {i for i, _ in pairs}
        matched_found = {j for _, j in pairs}
        for i, text in enumerate(texts):
            if i not in matched_entries:
                print(f"  {name} {converter} {kind} missed: {text}", file=out)
        for j, text in enumerate(found):
            if j not in matched_found:
                print(f"  {name} {converter} {kind} extra: {text[:100]}", file=out)


def bar_failures(totals):
    """What keeps the modern page from the bar; empty when it is met."""
    ours, theirs = totals["lumivert"], totals["txt2html"]
    failures = []
    for kind in KINDS:
        for what, get in (("precision", Tally.precision), ("recall", Tally.recall)):
            mine, other = get(ours[kind]) or 0.0, get(theirs[kind]) or 0.0
            if mine < other:
                failures.append(f"{KIND_NAMES[kind]} {what} {mine:.2f} < txt2html's {other:.2f}")
    mine, other = overall(ours).f1(), overall(theirs).f1()
    if mine <= other:
        failures.append(f"F1 over all kinds {mine:.2f} is not above txt2html's {other:.2f}")
    return failures


# --- Main ---

def parse_arguments(argv):
    options = {"report_only": False, "details": False, "keep": None, "program": None}
    rest = list(argv)
    while rest:
        arg = rest.pop(0)
        if arg == "--report-only":
            options["report_only"] = True
        elif arg == "--details":
            options["details"] = True
        elif arg == "--keep" and rest:
            options["keep"] = pathlib.Path(rest.pop(0)).resolve()
        elif not arg.startswith("--") and options["program"] is None:
            options["program"] = os.path.abspath(arg)
        else:
            return None
    return options if options["program"] else None


def missing_tools(browser_path):
    missing = []
    if browser_path is None:
        missing.append("Chromium (apt-get install chromium)")
    if shutil.which("txt2html") is None:
        missing.append("txt2html (apt-get install txt2html)")
    return missing


def measure_one(options, browser_path, work, table_path):
    """(name, {converter: {kind: Tally}}, details printed), or (name, None, ...) on a failure."""
    name = table_path.stem
    table = read_table(table_path)
    shutil.copyfile(HERE / "docs" / f"{name}.txt", work / f"{name}.txt")
    by_converter, details = {}, io.StringIO()
    for converter in CONVERTERS:
        page = convert(converter, options["program"], work, name)
        dom = load(browser_path, work, page) if page else None
        if dom is None:
            return name, None, details.getvalue()
        scored = score(table, page_blocks(dom))
        by_converter[converter] = {kind: tally(scored[kind]) for kind in KINDS}
        if options["details"]:
            print_details(name, converter, scored, details)
    return name, by_converter, details.getvalue()


def measure(options, browser_path, work):
    """[(name, {converter: {kind: Tally}})], or None when a conversion or a load failed. The
    documents are converted and loaded on every processor at once; the report keeps their order."""
    tables = sorted((HERE / "truth").glob("*.tsv"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        done = list(pool.map(lambda table: measure_one(options, browser_path, work, table), tables))
    results, failed = [], False
    for name, by_converter, details in done:
        sys.stdout.write(details)
        if by_converter is None:
            failed = True
        else:
            results.append((name, by_converter))
    return None if failed else results


def main(argv):
    options = parse_arguments(argv[1:])
    if options is None:
        print(__doc__)
        return 2
    browser_path = browser.find_browser()
    missing = missing_tools(browser_path)
    if missing:
        if os.environ.get("CI"):
            print(f"FAIL: {' and '.join(missing)} missing, and CI needs this test: "
                  "run tools/setup.sh test")
            return 1
        print(f"SKIP: {' and '.join(missing)} not installed: run tools/setup.sh test")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="lumivert-structure-") as temp:
        work = pathlib.Path(temp)
        try:
            split = read_split(HERE / "SPLIT")
            unsplit = [path.stem for path in sorted((HERE / "truth").glob("*.tsv"))
                       if path.stem not in split]
            if unsplit:
                raise TableError(f"SPLIT names no half for {', '.join(unsplit)}")
            results = measure(options, browser_path, work)
        except TableError as error:
            print(f"FAIL: {error}")
            return 2
        if options["keep"] is not None:
            options["keep"].mkdir(parents=True, exist_ok=True)
            for page in work.glob("*.html"):
                shutil.copy(page, options["keep"])
    if results is None:
        return 1
    print()
    totals = print_report([r for r in results if split[r[0]][1] == "original"])
    for half in HALVES:
        in_half = [r for r in results if split[r[0]][0] == half]
        print()
        print(f"The {half} half: {len(in_half)} documents with a table "
              f"({sum(1 for h, _ in split.values() if h == half)} in the half).")
        print()
        print_totals(add_up(in_half))
    failures = bar_failures(totals)
    print()
    if failures:
        print("The modern page is below the bar: " + "; ".join(failures) + ".")
    else:
        print("The modern page meets the bar.")
    return 0 if options["report_only"] or not failures else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
