#!/usr/bin/env python3
"""The batch form over a real documentation tree: a copy of this machine's /usr/share/doc.

The copy keeps the folders and every regular file (READMEs, NEWS, changelogs and copyright files
without an extension, the packages' own HTML pages, scripts, images); a compressed file is
replaced by its text, except one in eight, which stays beside its text to be skipped as gzip
data. A folder of planted files adds a hand-made page beside a text of the same name, an image,
gzip data and a file of NUL bytes. Under 2,000 files, /usr/share/common-licenses and man pages
rendered as text are added.

Runs, all with --jobs=2 and --index:
  1. --html5 --include='*' into a new folder;
  2. --html5 with the default selection into another;
  3. run 1 again with --update: everything up to date, the index pages as run 1 wrote them;
  4. run 1 with --update but without --html5: the pages were made with other options;
  5. run 1 without --html5 and --update: every page made again, as a classic page;
  6. --batch on a few folders of the copy holding hand-made pages beside texts of their name.

After each run: every input it selected has its own page or a line saying why not, no two
inputs share a page, there is no page it did not account for, the status is the one its summary
implies, no temporary file is left, the input tree is as it was, and every folder of pages and
every folder above one has an index page that links to them. The index pages of runs 1, 2 and 5
go through the Nu HTML checker, which must find no error; Chromium loads every index page of
run 1 (two tabs at a time, through its DevTools pipe) and every link of its DOM must lead to a
file or folder that exists. The links of every other run's index pages are followed on the file
system, as Python's HTML parser reads them.

Where the batch form guards the files it did not write (it knows --force), runs 4 and 6 are held
to it: run 4 makes every page again, and run 6 leaves every hand-made page as it was, saying so.
Before that, what they did is only reported. REAL_TREE_GUARD=1 or 0 decides it by hand.

Usage: real_tree_test.py LUMIVERT [--program-only]
Without Chromium, Java or the Nu HTML checker the other checks still run, and the test then
ends with 77 (skipped) when they pass, except under CI, where a missing tool fails.
--program-only leaves the checker and Chromium out, for a sanitizer build: its pages are the
release build's, which the release suite puts through them.
"""

import collections
import concurrent.futures
import fnmatch
import gzip
import hashlib
import html.parser
import json
import os
import pathlib
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "pages_in_chromium"))
import chromium_test as browser  # noqa: E402  Chromium's path and its headless options

SKIP = 77
DOC_ROOT = "/usr/share/doc"
LICENSES = "/usr/share/common-licenses"
MAN_ROOT = "/usr/share/man"
WANTED_FILES = 2000
MAX_FILE_BYTES = 8 << 20  # larger files, or texts that unpack larger, are left out of the copy
KEEP_GZIP_ONE_IN = 8
VNU = "/opt/lumivert-tools/node_modules/vnu-jar/build/dist/vnu.jar"
EPOCH = "889272000"
RUN_TIMEOUT = 300
BROWSER_TABS = 2
PAGE_TIMEOUT = 60  # seconds for one index page in Chromium

# The default selection of a walk, as README.md lists it: globs matched without regard to case,
# less pages (.html*) and these extensions.
DEFAULT_GLOBS = ["*.txt", "*.text", "*.md", "readme*", "news*", "changelog*", "changes*",
                 "history*", "faq*", "todo*", "install*", "authors*", "thanks*", "copying*",
                 "license*", "licence*", "copyright"]
NOT_DOCUMENTS = {"gz", "tgz", "bz2", "tbz", "xz", "txz", "zst", "lz", "lzma", "lz4", "z", "zip",
                 "7z", "rar", "tar", "pdf", "png", "jpg", "jpeg", "gif", "webp", "bmp", "ico",
                 "tif", "tiff", "htm", "xhtml"}
ASCII_LOWER = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")

# What a line must say for an input that got no page.
REASON = re.compile(r"skipped|ERROR|not converted|not replaced|not entered|Cannot operate|"
                    r"too long|refused")
SUMMARY = re.compile(r"^(\d+) converted, (\d+) up to date, (?:(\d+) skipped, )?(\d+) failed$")
RENAMED = "page named "
RENAMED_TAIL = " is taken by another input"
TEMPORARY = re.compile(r"^\..*\.lumivert-")

failures = 0
passes = 0


def check(what, passed, saw=None):
    global failures, passes
    if passed:
        passes += 1
        print(f"ok: {what}")
    else:
        failures += 1
        print(f"FAIL: {what}" + ("" if saw is None else f" (saw {shorten(saw)})"))
    return passed


def shorten(value, limit=1500):
    text = repr(value)
    return text if len(text) <= limit else text[:limit] + "..."


def note(text):
    print(f"note: {text}")


# --- The tree ---

def regular_files(root):
    """Every regular file below root, as paths relative to it, sorted; links are not followed."""
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found.append(os.path.relpath(path, root))
    return found


def unpack(source, target):
    """Writes source's gzip text to target; False (and no target) for a larger or bad one."""
    try:
        with gzip.open(source, "rb") as packed, open(target, "wb") as text:
            written = 0
            while chunk := packed.read(1 << 20):
                written += len(chunk)
                if written > MAX_FILE_BYTES:
                    raise ValueError("too large")
                text.write(chunk)
        return True
    except (OSError, EOFError, ValueError, zlib.error):
        if os.path.exists(target):
            os.remove(target)
        return False


def copy_doc_tree(source, target):
    """Copies source's folders and regular files; .gz files become their text. Returns how many
    files the copy holds."""
    count = 0
    for folder, subfolders, files in os.walk(source):
        subfolders.sort()
        relative = os.path.relpath(folder, source)
        into = os.path.normpath(os.path.join(target, relative))
        os.makedirs(into, exist_ok=True)
        names = set(files)
        for name in sorted(files):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            try:
                if os.path.getsize(path) > MAX_FILE_BYTES:
                    continue
                if name.endswith(".gz") and name[:-3] not in names:
                    keep = zlib.crc32(os.path.join(relative, name).encode(
                        "utf-8", "surrogateescape")) % KEEP_GZIP_ONE_IN == 0
                    if unpack(path, os.path.join(into, name[:-3])):
                        count += 1
                    else:
                        keep = True
                    if not keep:
                        continue
                shutil.copyfile(path, os.path.join(into, name))
                count += 1
            except OSError:
                continue  # unreadable here: not part of the copy
    return count


def render_man_pages(target, wanted):
    """Up to wanted man pages of section 1, rendered as text by man(1), two at a time."""
    if shutil.which("man") is None:
        return 0
    os.makedirs(target, exist_ok=True)
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")

    def render(page):
        try:
            result = subprocess.run(["man", "-l", str(page)], capture_output=True, env=env,
                                    timeout=30)
        except subprocess.TimeoutExpired:
            return 0
        if result.returncode != 0 or not result.stdout:
            return 0
        name = page.name[:-3] if page.name.endswith(".gz") else page.name
        with open(os.path.join(target, name + ".txt"), "wb") as text:
            text.write(result.stdout)
        return 1

    pages = [p for p in sorted(pathlib.Path(MAN_ROOT, "man1").glob("*"))
             if p.is_file() and not p.is_symlink()]
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        return sum(pool.map(render, pages[:wanted]))


# A page someone wrote by hand beside a text whose page would take its name, the kinds of
# file a walk must skip, and names an address must encode.
PLANTED = {
    "Q&A #2 (50% off?).txt": b"Questions\n\nAnd answers.\n",
    os.fsdecode(b"caf\xe9 menu.txt"): b"Caf\xe9\n\nA Latin-1 name.\n",
    "notes.txt": b"Harbour notes\n\nThe ferry leaves at 7.\n",
    "notes.html": b"<!DOCTYPE html>\n<title>Notes</title>\n<p>Written by hand.\n",
    "index.html": b"<!DOCTYPE html>\n<title>Our index</title>\n<p>Written by hand.\n",
    "README": b"Planted files\n\nA hand-made page sits beside a text of its name.\n",
    "chart.png": b"\x89PNG\r\n\x1a\n" + bytes(64),
    "fares.txt.gz": gzip.compress(b"Fares\n\nSee the office.\n", mtime=0),
    "table.dat": bytes(range(256)) * 4,
}


def plant(folder):
    os.makedirs(folder, exist_ok=True)
    for name, data in PLANTED.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def make_tree(tree):
    count = copy_doc_tree(DOC_ROOT, os.path.join(tree, "doc")) if os.path.isdir(DOC_ROOT) else 0
    plant(os.path.join(tree, "planted"))
    count += len(PLANTED)
    if count < WANTED_FILES and os.path.isdir(LICENSES):
        count += copy_doc_tree(LICENSES, os.path.join(tree, "common-licenses"))
    if count < WANTED_FILES:
        count += render_man_pages(os.path.join(tree, "man"), WANTED_FILES - count)
    return count


def snapshot(root):
    """What must not change in an input tree: every file's size and time, every page's bytes."""
    state = {}
    for relative in regular_files(root):
        path = os.path.join(root, relative)
        info = os.stat(path)
        digest = None
        if has_html_extension(relative):
            with open(path, "rb") as page:
                digest = hashlib.sha256(page.read()).hexdigest()
        state[relative] = (info.st_size, info.st_mtime_ns, digest)
    return state


def compare_snapshots(what, before, after):
    changed = sorted(name for name in before.keys() & after.keys() if before[name] != after[name])
    added = sorted(after.keys() - before.keys())
    removed = sorted(before.keys() - after.keys())
    check(f"{what}: the input tree is as it was (no file changed, added or removed)",
          not changed and not added and not removed,
          {"changed": changed[:20], "added": added[:20], "removed": removed[:20]})


# --- Names ---

def extension(name):
    dot = name.rfind(".")
    return None if dot < 0 else name[dot + 1:]


def has_html_extension(name):
    ext = extension(os.path.basename(name))
    return ext is not None and ext.translate(ASCII_LOWER).startswith("html")


def derived_page(name):
    """The page name of a single-file run: the last extension replaced by .html."""
    dot = name.rfind(".")
    return (name[:dot] if dot >= 0 else name) + ".html"


def default_selects(name):
    low = name.translate(ASCII_LOWER)
    ext = extension(low)
    if ext is not None and (ext.startswith("html") or ext in NOT_DOCUMENTS):
        return False
    return any(fnmatch.fnmatchcase(low, glob) for glob in DEFAULT_GLOBS)


# --- A run and what it said ---

class Run:
    def __init__(self, label, args, status, lines, seconds):
        self.label = label
        self.args = args
        self.status = status
        self.lines = lines
        self.seconds = seconds
        self.counts = None  # converted, up to date, skipped, failed
        for line in reversed(lines):
            match = SUMMARY.match(line)
            if match:
                self.counts = tuple(int(n) if n is not None else 0 for n in match.groups())
                break


def run_program(program, cwd, args, label):
    env = {"LC_ALL": "C", "SOURCE_DATE_EPOCH": EPOCH, "PATH": os.environ.get("PATH", "/usr/bin"),
           "HOME": cwd}
    start = time.monotonic()
    result = subprocess.run([program] + args, cwd=cwd, env=env, capture_output=True,
                            timeout=RUN_TIMEOUT, stdin=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    text = (result.stdout + result.stderr).decode("utf-8", "surrogateescape")
    run = Run(label, args, result.returncode, text.splitlines(), seconds)
    print(f"== run {label}: lumivert {' '.join(args)}: status {result.returncode}, "
          f"{seconds:.1f} s; {run.lines[-1] if run.lines else 'no output'}")
    return run


def too_long(run):
    """How many inputs the run found too long."""
    return sum(1 for line in run.lines if "File too long" in line)


def guards_pages(program, work):
    """Whether this lumivert leaves alone the files it did not write: it knows --force."""
    forced = os.environ.get("REAL_TREE_GUARD")
    if forced in ("0", "1"):
        return forced == "1"
    probe = subprocess.run([program, "--batch", "--force"], cwd=work, capture_output=True,
                           env={"LC_ALL": "C", "PATH": os.environ.get("PATH", ""), "HOME": work},
                           stdin=subprocess.DEVNULL, timeout=60)
    return b"unknown option" not in probe.stdout + probe.stderr


def attribute_lines(run, known):
    """Splits the run's lines into the summary, lines about a known path (inputs and pages,
    longest first), and the rest."""
    about = {}
    stray = []
    for line in run.lines:
        if SUMMARY.match(line):
            continue
        owner = None
        start = 0
        while (colon := line.find(":", start)) >= 0:
            if line[:colon] in known:
                owner = line[:colon]  # the longest prefix wins: keep looking
            start = colon + 1
        if owner is None:
            stray.append(line)
        else:
            about.setdefault(owner, []).append(line[len(owner) + 1:].strip())
    return about, stray


def check_run(run, work, tree, out, selected, fresh=False):
    """The checks every run of the batch form over tree must pass. selected: the inputs the run
    takes, relative to tree; out: its output folder. Returns the pages of the inputs it
    converted or found up to date, by input, relative to out. A page that an input which failed
    this time had before stays as it was, and is no other input's; in a fresh output folder
    (fresh) such an input has none."""
    what = run.label
    check(f"{what}: the run ends with a summary line", run.counts is not None, run.lines[-5:])
    if run.counts is None:
        return {}
    converted, up_to_date, skipped, failed = run.counts
    check(f"{what}: status {run.status} is the one the summary implies",
          run.status == (1 if failed else 0), (run.status, run.counts))

    tree_name = os.path.relpath(tree, work)
    out_name = os.path.relpath(out, work)
    inputs = {os.path.join(tree_name, s): s for s in selected}
    out_files = regular_files(out)
    out_paths = {os.path.join(out_name, p) for p in out_files} | {
        os.path.normpath(os.path.join(out_name, os.path.relpath(d, out))) for d, _, _ in
        os.walk(out)}
    about, stray = attribute_lines(run, set(inputs) | out_paths)
    check(f"{what}: every line names an input or a page, or is the summary", not stray, stray[:20])

    owners = {}  # page -> the inputs whose page it is
    left = set()  # the pages of inputs that failed, as earlier runs left them
    unexplained = []
    for named, relative in inputs.items():
        folder, name = os.path.split(relative)
        page_name = derived_page(name)
        tail = ", as " + page_name + RENAMED_TAIL
        for said in about.get(named, []):
            if said.startswith(RENAMED) and said.endswith(tail):
                page_name = said[len(RENAMED):-len(tail)]
        page = os.path.join(folder, page_name)
        said = about.get(named, []) + about.get(os.path.join(out_name, page), [])
        if any(REASON.search(s) for s in said):
            left.add(page)  # skipped, refused or failed, and the run says why
            continue
        if os.path.isfile(os.path.join(out, page)):
            owners.setdefault(page, []).append(relative)
        else:
            unexplained.append(relative)
    check(f"{what}: every selected input ({len(inputs)}) has its own page or a line saying why "
          "not", not unexplained, unexplained[:20])
    shared = {page: names for page, names in owners.items() if len(names) > 1}
    check(f"{what}: no two inputs share a page", not shared, list(shared.items())[:10])

    pages = {p for p in out_files if has_html_extension(p) and os.path.basename(p) != "index.html"}
    unaccounted = sorted(pages - owners.keys() - (set() if fresh else left))
    check(f"{what}: every page in the output folder is an input's ({len(pages)} pages)",
          not unaccounted, unaccounted[:20])
    check(f"{what}: there are as many pages as inputs converted and up to date "
          f"({converted} + {up_to_date})", len(owners) == converted + up_to_date,
          (len(owners), converted, up_to_date))
    index_failures = sum(1 for p in about if p in out_paths and p.endswith("/index.html"))
    check(f"{what}: converted, up to date, skipped and failed add up to the selected inputs",
          converted + up_to_date + skipped + failed == len(inputs) + index_failures,
          (run.counts, len(inputs), index_failures))
    temporary = [p for p in out_files if TEMPORARY.match(os.path.basename(p))]
    check(f"{what}: no temporary file is left", not temporary, temporary[:10])
    return {names[0]: page for page, names in owners.items()}


# --- Index pages ---

class LinkParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []
        self.bases = 0

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            href = dict(attrs).get("href")
            if href is not None:
                self.links.append(href)
        elif tag == "base":
            self.bases += 1


def parsed_links(page):
    parser = LinkParser()
    with open(page, encoding="utf-8", errors="replace") as text:
        parser.feed(text.read())
    parser.close()
    base = pathlib.Path(page).resolve().as_uri()
    return [urllib.parse.urljoin(base, href) for href in parser.links], parser.bases


def link_target(url, out):
    """The existing file or folder below out that a link leads to, or None."""
    parts = urllib.parse.urlsplit(url)
    if parts.scheme != "file" or parts.netloc not in ("", "localhost"):
        return None
    path = os.fsdecode(urllib.parse.unquote_to_bytes(parts.path))
    real = os.path.realpath(path)
    root = os.path.realpath(out)
    if real != root and not real.startswith(root + os.sep):
        return None
    return real if os.path.exists(real) else None


def index_pages(out):
    return sorted(os.path.join(out, p) for p in regular_files(out)
                  if os.path.basename(p) == "index.html")


def check_indexes(what, out, pages, links_by_index, source):
    """pages: the pages of the run's inputs (relative to out). links_by_index: index page ->
    the absolute URLs of its links."""
    broken = []
    reached = set()
    for index, links in links_by_index.items():
        for url in links:
            target = link_target(url, out)
            if target is None:
                broken.append((os.path.relpath(index, out), url))
            else:
                reached.add(os.path.relpath(target, os.path.realpath(out)))
    check(f"{what}: every link of {len(links_by_index)} index pages ({source}) leads to a page "
          "or folder below the output folder", not broken, broken[:20])

    # Every folder holding pages, and every folder above it, has an index page that its
    # parent's index links to; every page is linked from its folder's index.
    folders = set()
    for page in pages:
        folder = os.path.dirname(page)
        while True:
            folders.add(folder)
            if not folder:
                break
            folder = os.path.dirname(folder)
    missing = sorted(f for f in folders if not os.path.isfile(os.path.join(out, f, "index.html")))
    check(f"{what}: every folder of pages and every folder above one has an index page "
          f"({len(folders)} folders)", not missing, missing[:20])
    unlinked = sorted(f for f in folders if f and os.path.join(f, "index.html") not in reached
                      and f not in reached)
    check(f"{what}: every index page but the root's is linked from its parent's", not unlinked,
          unlinked[:20])
    unlisted = sorted(p for p in pages if p not in reached)
    check(f"{what}: every page is linked from its folder's index", not unlisted, unlisted[:20])


def links_on_file_system(what, out):
    """index page -> the absolute addresses of its links, as Python's HTML parser reads them."""
    links = {}
    bases = []
    for index in index_pages(out):
        links[index], count = parsed_links(index)
        if count:
            bases.append(index)
    check(f"{what}: the index pages have no <base> element", not bases, bases[:5])
    return links


UP_LINK = re.compile(rb"<body>\s*<nav><a href=\"([^\"]+)\">")


def check_up_links(what, out, pages):
    """Every modern page links up to its folder's index right after <body>."""
    wrong = []
    for page in pages:
        with open(os.path.join(out, page), "rb") as text:
            head = text.read(1 << 16)
        match = UP_LINK.search(head)
        if match is None or match.group(1) != b"index.html" or not os.path.isfile(
                os.path.join(out, os.path.dirname(page), "index.html")):
            wrong.append(page)
    check(f"{what}: every page links up to its folder's index", not wrong, wrong[:10])


# --- Chromium through its DevTools pipe ---

class DevTools:
    """Headless Chromium driven through --remote-debugging-pipe: commands as JSON on its
    descriptor 3, answers and events from its descriptor 4, each ending in a NUL byte."""

    def __init__(self, path, work):
        to_browser, self._commands = os.pipe()
        self._answers, from_browser = os.pipe()

        def descriptors():
            os.dup2(to_browser, 3)
            os.dup2(from_browser, 4)

        self.process = subprocess.Popen(
            browser.browser_command(path, work) + ["--remote-debugging-pipe", "about:blank"],
            preexec_fn=descriptors, pass_fds=(3, 4), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser)
        os.close(from_browser)
        self._pending = b""
        self._last_id = 0

    def send(self, method, params=None, session=None):
        self._last_id += 1
        command = {"id": self._last_id, "method": method, "params": params or {}}
        if session is not None:
            command["sessionId"] = session
        os.write(self._commands, json.dumps(command).encode() + b"\0")
        return self._last_id

    def receive(self, timeout):
        """The next message; TimeoutError or EOFError when none comes."""
        deadline = time.monotonic() + timeout
        while b"\0" not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self._answers], [], [], left)[0]:
                raise TimeoutError("Chromium did not answer")
            chunk = os.read(self._answers, 1 << 20)
            if not chunk:
                raise EOFError("Chromium closed its pipe")
            self._pending += chunk
        message, self._pending = self._pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, timeout=PAGE_TIMEOUT):
        number = self.send(method, params, session)
        while True:
            message = self.receive(timeout)
            if message.get("id") == number:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message["result"]

    def close(self):
        try:
            self.send("Browser.close")
            self.process.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        os.close(self._commands)
        os.close(self._answers)


# Run in the page once it has loaded: its address and the resolved href of every a[href].
COLLECT = """new Promise(done => {
  const collect = () => done({url: location.href,
                              links: Array.from(document.querySelectorAll('a[href]'),
                                                a => a.href)});
  if (document.readyState === 'complete') collect();
  else addEventListener('load', collect);
})"""


def links_in_chromium(path, work, pages):
    """index page -> the links of its DOM, loading BROWSER_TABS pages at a time; the pages that
    did not load go in the second value."""
    tools = DevTools(path, work)
    links = {}
    failed = []
    try:
        tabs = []
        for _ in range(BROWSER_TABS):
            target = tools.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = tools.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
            tabs.append({"session": session, "page": None, "step": None, "tries": 0})
        waiting = list(reversed(pages))
        by_id = {}

        def start(tab):
            if not waiting:
                tab["page"] = None
                return
            tab["page"] = waiting.pop()
            tab["tries"] = 0
            navigate(tab)

        def navigate(tab):
            tab["step"] = "navigate"
            by_id[tools.send("Page.navigate", {"url": pathlib.Path(tab["page"]).as_uri()},
                             tab["session"])] = tab

        for tab in tabs:
            start(tab)
        while any(tab["page"] is not None for tab in tabs):
            message = tools.receive(PAGE_TIMEOUT)
            tab = by_id.pop(message.get("id"), None)
            if tab is None:
                continue  # an event
            page = tab["page"]
            if "error" in message or "errorText" in message.get("result", {}):
                failed.append((page, message.get("error") or message["result"]["errorText"]))
                start(tab)
            elif tab["step"] == "navigate":
                tab["step"] = "collect"
                by_id[tools.send("Runtime.evaluate", {"expression": COLLECT, "awaitPromise": True,
                                                      "returnByValue": True},
                                 tab["session"])] = tab
            else:
                value = message["result"].get("result", {}).get("value") or {}
                if value.get("url") == pathlib.Path(page).as_uri():
                    links[page] = value["links"]
                    start(tab)
                elif tab["tries"] < 3:  # still the document before: look again
                    tab["tries"] += 1
                    time.sleep(0.05)
                    tab["step"] = "navigate"
                    by_id[tools.send("Runtime.evaluate", {"expression": "0"},
                                     tab["session"])] = tab
                else:
                    failed.append((page, value.get("url")))
                    start(tab)
    except (TimeoutError, EOFError, RuntimeError, OSError) as error:
        failed.append(("(Chromium)", str(error)))
    finally:
        tools.close()
    return links, failed


# --- The Nu HTML checker, in the background ---

def start_checker(pages, work):
    listing = os.path.join(work, "vnu.log")
    log = open(listing, "wb")
    process = subprocess.Popen(["java", "-jar", VNU, "--errors-only"] + pages,
                               stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    log.close()
    return process, listing, len(pages), time.monotonic()


def finish_checker(checker, work):
    process, listing, count, start = checker
    status = process.wait(timeout=600)
    with open(listing, encoding="utf-8", errors="replace") as log:
        report = log.read()
    errors = [line.replace(work + "/", "") for line in report.splitlines() if line.strip()]
    check(f"the Nu HTML checker finds no error in {count} index pages "
          f"({time.monotonic() - start:.0f} s)", status == 0 and not errors, errors[:30])


# --- Pages beside their inputs ---

def hand_made_pages(root):
    """The pages below root that lumivert did not write: relative name -> digest of the bytes."""
    pages = {}
    for relative in regular_files(root):
        if has_html_extension(relative):
            with open(os.path.join(root, relative), "rb") as page:
                data = page.read()
            if b"lumivert" not in data[:4096].lower():
                pages[relative] = hashlib.sha256(data).hexdigest()
    return pages


def folder_pages(names):
    """The page names of a folder's inputs, by the batch form's rule: the derived name, or the
    whole name plus .html where several derive the same; None where that one is another's."""
    derived = {name: derived_page(name) for name in names}
    deriving = collections.Counter(derived.values())
    pages = {name: page if deriving[page] == 1 else name + ".html"
             for name, page in derived.items()}
    for name, page in pages.items():
        if page != derived[name] and deriving.get(page) == 1:
            pages[name] = None
    return pages


def in_the_way(root, pages, take):
    """The pages of pages (relative to root) that an input of their folder would be written
    over; take tells which file names the run takes."""
    found = []
    for page in pages:
        folder, name = os.path.split(page)
        inputs = [n for n in os.listdir(os.path.join(root, folder))
                  if take(n) and not has_html_extension(n)]
        if name != "index.html" and name in folder_pages(inputs).values():
            found.append(page)
    return found


def beside_inputs(program, work, tree, guard):
    """--batch over copies of a few folders of the tree that hold a hand-made page beside a
    text of its name. A hand-made index.html is never replaced; the other hand-made pages only
    where the program guards them."""
    beside = os.path.join(work, "beside")
    chosen = [os.path.join(tree, "planted")]
    for folder, _, files in sorted(os.walk(os.path.join(tree, "doc"))):
        names = set(files)
        if len(chosen) < 4 and len(files) <= 60 and any(
                derived_page(n) in names for n in names if not has_html_extension(n)):
            chosen.append(folder)
    for number, folder in enumerate(chosen):
        into = os.path.join(beside, f"{number}-{os.path.basename(folder)}")
        os.makedirs(into)
        for name in os.listdir(folder):
            if os.path.isfile(os.path.join(folder, name)):
                shutil.copyfile(os.path.join(folder, name), os.path.join(into, name))
    note(f"6: --batch over copies of {', '.join(os.path.relpath(f, tree) for f in chosen)}")

    hand_made = hand_made_pages(beside)
    runs = (("6a", ["--html5", "--include=*"], lambda name: True),
            ("6b", [], default_selects))
    for label, options, take in runs:
        way = in_the_way(beside, hand_made, take)
        run = run_program(program, work,
                          ["--batch", "--index", "--jobs=2"] + options + ["beside"], label)
        if check(f"{label}: the run ends with a summary line", run.counts is not None,
                 run.lines[-5:]):
            check(f"{label}: status {run.status} is the one the summary implies",
                  run.status == (1 if run.counts[3] else 0), (run.status, run.counts))
        temporary = [p for p in regular_files(beside) if TEMPORARY.match(os.path.basename(p))]
        check(f"{label}: no temporary file is left", not temporary, temporary)
        now = hand_made_pages(beside)
        replaced = sorted(p for p in hand_made if now.get(p) != hand_made[p])
        indexes = [p for p in replaced if os.path.basename(p) == "index.html"]
        check(f"{label}: no hand-made index.html is replaced", not indexes, indexes)
        stray = sorted(set(replaced) - set(way))
        check(f"{label}: no hand-made page out of an input's page's way is replaced", not stray,
              stray)
        if guard:
            check(f"{label}: none of the {len(way)} hand-made pages in a page's way is replaced",
                  not replaced, replaced)
            unsaid = [p for p in way if not any(
                os.path.join("beside", p) + ": not replaced" in line
                for line in run.lines)]
            check(f"{label}: a line says that each of them was not replaced", not unsaid, unsaid)
        elif replaced:
            note(f"{label}: {len(replaced)} of the {len(way)} hand-made pages in a page's way "
                 f"were replaced (REAL_TREE_GUARD=1 fails on this): {replaced[:10]}")
        hand_made = {p: d for p, d in now.items() if p in hand_made}


# --- The whole test ---

def main(argv):
    if len(argv) not in (2, 3) or argv[2:] not in ([], ["--program-only"]):
        print(__doc__)
        return 2
    program = os.path.abspath(argv[1])
    program_only = argv[2:] == ["--program-only"]
    chromium = None if program_only else browser.find_browser()
    have_checker = not program_only and shutil.which("java") is not None and os.path.isfile(VNU)
    missing = []
    if chromium is None and not program_only:
        missing.append("Chromium (apt-get install chromium)")
    if not have_checker and not program_only:
        missing.append(f"Java and the Nu HTML checker ({VNU})")
    if missing and os.environ.get("CI"):
        print(f"FAIL: {' and '.join(missing)} missing, and CI needs this test: "
              "run tools/setup.sh test")
        return 1

    with tempfile.TemporaryDirectory(prefix="lumivert-real-tree-") as work:
        began = time.monotonic()
        tree = os.path.join(work, "tree")
        count = make_tree(tree)
        files = regular_files(tree)
        default = [f for f in files if default_selects(os.path.basename(f))]
        print(f"== the tree: {len(files)} files, {len(default)} of them of the default "
              f"selection, {sum(1 for f in files if f.endswith('.gz'))} gzip files, "
              f"{sum(1 for f in files if has_html_extension(f))} HTML pages; "
              f"{time.monotonic() - began:.0f} s to copy")
        check(f"the tree holds at least {WANTED_FILES} files", count >= WANTED_FILES, count)
        before = snapshot(tree)
        guard = guards_pages(program, work)
        note(f"the program {'guards' if guard else 'does not guard'} the files it did not write")
        every_file = ["--index", "--jobs=2", "--include=*"]

        # 1. Modern pages of every file.
        out1 = os.path.join(work, "out1")
        first = run_program(program, work,
                            ["--html5", "--output-dir=out1"] + every_file + ["tree"], "1")
        pages1 = check_run(first, work, tree, out1, files, fresh=True)
        compare_snapshots("1", before, snapshot(tree))
        check_indexes("1", out1, pages1.values(), links_on_file_system("1", out1), "parsed")
        check_up_links("1", out1, pages1.values())

        # 2. The default selection.
        out2 = os.path.join(work, "out2")
        second = run_program(program, work,
                             ["--html5", "--index", "--jobs=2", "--output-dir=out2", "tree"], "2")
        pages2 = check_run(second, work, tree, out2, default, fresh=True)
        check_indexes("2", out2, pages2.values(), links_on_file_system("2", out2), "parsed")

        # Their index pages in the checker, while Chromium follows the links of run 1's.
        checker = start_checker(index_pages(out1) + index_pages(out2), work) \
            if have_checker else None
        if chromium is not None:
            start = time.monotonic()
            links, failed = links_in_chromium(chromium, work, index_pages(out1))
            check(f"1: Chromium loads every index page ({len(links)} in "
                  f"{time.monotonic() - start:.0f} s)", not failed, failed[:10])
            check_indexes("1", out1, pages1.values(), links, "in Chromium's DOM")
        if checker is not None:
            finish_checker(checker, work)
        shutil.rmtree(out2)
        index_bytes = {p: pathlib.Path(p).read_bytes() for p in index_pages(out1)}

        # 3. Again, with --update.
        times = {p: os.stat(os.path.join(out1, p)).st_mtime_ns for p in pages1.values()}
        third = run_program(program, work,
                            ["--html5", "--update", "--output-dir=out1"] + every_file + ["tree"],
                            "3")
        check_run(third, work, tree, out1, files)
        if first.counts and third.counts:
            check("3: every page is up to date, and nothing else changed",
                  third.counts == (0, first.counts[0]) + first.counts[2:],
                  (third.counts, first.counts))
        touched = [p for p, t in times.items() if os.stat(os.path.join(out1, p)).st_mtime_ns != t]
        check("3: no page is written again", not touched, touched[:10])
        differ = [p for p, data in index_bytes.items() if pathlib.Path(p).read_bytes() != data]
        check("3: the index pages are the full run's, byte for byte", not differ, differ[:10])

        # 4. --update with other page options.
        fourth = run_program(program, work,
                             ["--update", "--output-dir=out1"] + every_file + ["tree"], "4")
        check_run(fourth, work, tree, out1, files)
        if first.counts and fourth.counts:
            # The classic page takes at most 8,192 lines: the longer documents fail now.
            longer = too_long(fourth) - too_long(first)
            remade = fourth.counts[:2] == (first.counts[0] - longer, 0)
            if guard:
                check(f"4: every page made with other options is made again, but for {longer} "
                      "documents too long for a classic page", remade,
                      (fourth.counts, first.counts))
            elif not remade:
                note(f"4: --update kept {fourth.counts[1]} modern pages in a run that makes "
                     "classic ones (REAL_TREE_GUARD=1 fails on this)")

        # 5. Classic pages over the modern ones.
        fifth = run_program(program, work, ["--output-dir=out1"] + every_file + ["tree"], "5")
        pages5 = check_run(fifth, work, tree, out1, files)
        if first.counts and fifth.counts:
            # The classic page takes at most 8,192 lines: the longer documents fail now.
            longer = too_long(fifth) - too_long(first)
            check(f"5: every page is made again, but for {longer} documents too long for a "
                  "classic page", fifth.counts == (first.counts[0] - longer, 0, first.counts[2],
                                                   first.counts[3] + longer),
                  (fifth.counts, first.counts))
        modern = [p for p in pages5.values()
                  if pathlib.Path(out1, p).read_bytes()[:15].lower() == b"<!doctype html>"]
        check("5: every page is a classic page now", not modern, modern[:10])
        check_indexes("5", out1, pages5.values(), links_on_file_system("5", out1), "parsed")
        compare_snapshots("5", before, snapshot(tree))
        checker = start_checker(index_pages(out1), work) if have_checker else None

        # 6. Beside the inputs.
        beside_inputs(program, work, tree, guard)
        if checker is not None:
            finish_checker(checker, work)
        print(f"== {time.monotonic() - began:.0f} s in all")

    print(f"real tree checks: {passes} ok, {failures} failing")
    if failures:
        return 1
    if missing:
        print(f"SKIP: {' and '.join(missing)} not installed (tools/setup.sh test installs "
              "them); the other checks passed")
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
