#!/usr/bin/env python3
"""The pages as a browser reads them.

Converts the bundled example report (with its chart beside it), a small mail folder, a
gateway request and the modern page of a UTF-8 document, loads every page in headless Chromium
and checks the DOM that Chromium built from it: title, headings, list items, preformatted block,
every link's address, the size attributes of every image against the image file's own header,
and that the modern page's text is the document's own. Leaves a screenshot of the
example report in the build folder as report.png.

Usage: chromium_test.py LUMIVERT SOURCE_DIR BUILD_DIR
Every check prints "ok: ..." or "FAIL: ... (saw ...)"; the exit status is 0 when all pass,
1 when one fails, 77 when Chromium is not installed.
"""

import html.parser
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
BROWSER_TIMEOUT = 120  # seconds for one Chromium run
# Pages are built under the C locale with a fixed creation date, as every test of the program.
PROGRAM_ENV = {"LC_ALL": "C", "SOURCE_DATE_EPOCH": "889272000"}
# Under the C locale this ASCII request's page is a code page 437 page, declared windows-1252.
GATEWAY_HEADER = b"Content-type: text/html; charset=windows-1252\n\n"

failures = 0
passes = 0


def check(what, passed, saw=None):
    global failures, passes
    if passed:
        passes += 1
        print(f"ok: {what}")
    else:
        failures += 1
        print(f"FAIL: {what}" + ("" if saw is None else f" (saw {saw!r})"))


# --- The DOM as Chromium serialises it ---

VOID_TAGS = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
             "source", "track", "wbr"}


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag = tag
        self.attrs = dict(attrs)
        self.parent = parent
        self.children = []  # Nodes and strings

    def text(self):
        return "".join(c if isinstance(c, str) else c.text() for c in self.children)

    def find_all(self, tag):
        found = []
        for child in self.children:
            if isinstance(child, Node):
                if child.tag == tag:
                    found.append(child)
                found.extend(child.find_all(tag))
        return found


class DomBuilder(html.parser.HTMLParser):
    """Builds a tree from Chromium's --dump-dom output, in which every element is closed."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("#document", [], None)
        self.current = self.root

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.current)
        self.current.children.append(node)
        if tag not in VOID_TAGS:
            self.current = node

    def handle_startendtag(self, tag, attrs):
        self.current.children.append(Node(tag, attrs, self.current))

    def handle_endtag(self, tag):
        node = self.current
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is not self.root:
            self.current = node.parent

    def handle_data(self, data):
        self.current.children.append(data)


def parse_dom(markup):
    builder = DomBuilder()
    builder.feed(markup)
    builder.close()
    return builder.root


def squeeze(text):
    return " ".join(text.split())


# --- Chromium ---

def find_browser():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def browser_command(browser, work):
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    return [browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-dev-shm-usage", f"--user-data-dir={profile}"]


def run_browser(command):
    try:
        return subprocess.run(command, capture_output=True, timeout=BROWSER_TIMEOUT)
    except subprocess.TimeoutExpired:
        return None


def load_page(browser, work, page):
    """The page's DOM as Chromium built it, or None (reported) when Chromium gave none."""
    url = pathlib.Path(page).resolve().as_uri()
    result = run_browser(browser_command(browser, work) + ["--dump-dom", url])
    dumped = result is not None and result.returncode == 0 and b"<html" in result.stdout.lower()
    check(f"Chromium loads {os.path.basename(page)}", dumped,
          "a time-out" if result is None else result.stderr.decode(errors="replace")[-2000:])
    return parse_dom(result.stdout.decode("utf-8", errors="replace")) if dumped else None


def png_size(path):
    with open(path, "rb") as png:
        head = png.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def take_screenshot(browser, work, page, target):
    if os.path.exists(target):
        os.remove(target)
    url = pathlib.Path(page).resolve().as_uri()
    result = run_browser(browser_command(browser, work) +
                         [f"--screenshot={target}", "--window-size=1024,1400", url])
    size = png_size(target) if os.path.exists(target) else None
    check(f"a 1024x1400 screenshot is saved as {target}", size == (1024, 1400),
          size if result is not None else "a time-out")


# --- Facts read from the files themselves ---

def gif_size(path):
    """Width and height from a GIF's logical screen descriptor, or None for another file."""
    with open(path, "rb") as image:
        head = image.read(10)
    if len(head) < 10 or head[:3] != b"GIF":
        return None
    return struct.unpack("<HH", head[6:10])


def run_program(program, cwd, args, extra_env=None):
    env = dict(PROGRAM_ENV, PATH=os.environ.get("PATH", "/usr/bin:/bin"), **(extra_env or {}))
    return subprocess.run([program] + args, cwd=cwd, capture_output=True, timeout=60, env=env)


# --- Checks shared by the pages ---

def check_title_and_h1(dom, name, title):
    titles = dom.find_all("title")
    seen = squeeze(titles[0].text()) if titles else None
    check(f"{name}: the document title is {title!r}", seen == title, seen)
    h1 = [squeeze(h.text()) for h in dom.find_all("h1")]
    check(f"{name}: one H1, reading {title!r}", h1 == [title], h1)


def check_list_items(dom, name, count):
    items = [squeeze(dt.text()) for dl in dom.find_all("dl") for dt in dl.find_all("dt")]
    check(f"{name}: {count} list items (DT inside DL)", len(items) == count, items)


def check_anchors(dom, name, expected):
    """expected: (link text, href) of every anchor, in page order."""
    seen = [(squeeze(a.text()), a.attrs.get("href")) for a in dom.find_all("a")]
    check(f"{name}: every anchor's text and href", seen == expected, seen)


def check_images(dom, name, page_dir, count):
    images = dom.find_all("img")
    check(f"{name}: {count} IMG elements", len(images) == count,
          [img.attrs for img in images])
    for img in images:
        src = img.attrs.get("src", "")
        path = os.path.join(page_dir, src)
        if not src or not os.path.isfile(path):
            check(f"{name}: IMG src {src!r} names a file beside the page", False, img.attrs)
            continue
        size = gif_size(path)
        if size is None:
            check(f"{name}: {src} is a GIF whose size this test can read", False, src)
            continue
        seen = (img.attrs.get("width"), img.attrs.get("height"))
        check(f"{name}: IMG {src} has WIDTH/HEIGHT {size[0]}x{size[1]}, the GIF's own size",
              seen == (str(size[0]), str(size[1])), img.attrs)
        check(f"{name}: IMG {src} has ALT {src!r} and no border",
              img.attrs.get("alt") == src and img.attrs.get("border") == "0", img.attrs)


def body_text(dom):
    bodies = dom.find_all("body")
    return squeeze(bodies[0].text()) if bodies else ""


# --- The example report ---

def report_case(program, source, build, browser, work):
    print("== examples/report.txt (in a copy of examples/)")
    examples = os.path.join(work, "examples")
    shutil.copytree(os.path.join(source, "examples"), examples,
                    ignore=shutil.ignore_patterns("*.html"))
    result = run_program(program, examples, ["report.txt"])
    page = os.path.join(examples, "report.html")
    check("lumivert report.txt completes with status 1", result.returncode == 1,
          (result.returncode, result.stdout[-500:]))
    if not os.path.isfile(page):
        check("report.html is written", False, os.listdir(examples))
        return

    with open(os.path.join(examples, "report.txt"), encoding="latin-1") as text:
        lines = text.read().splitlines()
    title = squeeze(lines[0])
    dom = load_page(browser, work, page)
    if dom is not None:
        check_title_and_h1(dom, "report", title)
        h2 = [squeeze(h.text()) for h in dom.find_all("h2")]
        expected_h2 = ["Summary", "Traffic by route", "Contacts"]
        check(f"report: H2 headings {expected_h2}", h2 == expected_h2, h2)
        check_list_items(dom, "report", sum(1 for line in lines if line.lstrip().startswith("- ")))
        pre = [p.text() for p in dom.find_all("pre")]
        table = [line.rstrip() for line in lines if line.startswith("    ") and line.strip()]
        check("report: one PRE block", len(pre) == 1, pre)
        check("report: the PRE block holds every table row as written",
              len(pre) == 1 and all(row in pre[0] for row in table), pre)
        check("report: the closing rule is an HR", len(dom.find_all("hr")) == 1,
              len(dom.find_all("hr")))
        check_anchors(dom, "report", [
            ("office@harbourferry.example.org", "mailto:office@harbourferry.example.org"),
            ("www.harbourferry.example.org", "http://www.harbourferry.example.org"),
            ("http://archive.harbourferry.example.org/reports/index.html",
             "http://archive.harbourferry.example.org/reports/index.html"),
        ])
        check_images(dom, "report", examples,
                     sum(line.count("chart.gif") for line in lines))
        text = body_text(dom)
        check("report: & and quotes read as text, not as entity names",
              "the board & the crews" in text and '"peak"' in text and "&amp;" not in text,
              text[:300])
    take_screenshot(browser, work, page, os.path.join(build, "report.png"))


# --- A mail folder ---

MAILS = {
    "crossing.msg": (
        "From harbourmaster@harbourferry.example.org Mon Mar  2 09:15:00 1998\n"
        "From: Harbour Master <harbourmaster@harbourferry.example.org>\n"
        "To: crews@harbourferry.example.org\n"
        "Subject: Night crossing\n"
        "\n"
        "Night crossing resumes\n"
        "\n"
        "The night crossing runs again from Monday, leaving the north pier late.\n"
        "Timetables are at www.harbourferry.example.org.\n"
        "\n"
        "Bring to the briefing:\n"
        "- the new duty roster\n"
        "- your life-jacket check card\n"
        "- the radio log of last week\n"),
    "fares.msg": (
        "From office@harbourferry.example.org Tue Mar  3 14:02:00 1998\n"
        "From: Ticket Office <office@harbourferry.example.org>\n"
        "Subject: Fares\n"
        "\n"
        "Fares from April\n"
        "\n"
        "Questions go to fares@harbourferry.example.org or to the archive at\n"
        "ftp://ftp.harbourferry.example.org/pub/fares.txt while the board's page\n"
        "harbourferry.example.com holds the minutes.\n"),
    # Not a mail file: its first line holds no "From ".
    "notes.txt": "Fenders\n\nCheck the fenders of the Morning Star.\n",
}


def mail_case(program, browser, work):
    print("== mail mode (lumivert /m in a folder of two mails and a note)")
    folder = os.path.join(work, "mail")
    os.mkdir(folder)
    for name, text in MAILS.items():
        with open(os.path.join(folder, name), "w", encoding="ascii") as mail:
            mail.write(text)
    result = run_program(program, folder, ["/m"])
    check("lumivert /m completes with status 1", result.returncode == 1,
          (result.returncode, result.stdout[-500:]))
    check("the note that is no mail gets no page",
          not os.path.exists(os.path.join(folder, "notes.html")), sorted(os.listdir(folder)))

    index = os.path.join(folder, "mailindex.html")
    if not os.path.isfile(index):
        check("mailindex.html is written", False, sorted(os.listdir(folder)))
        return
    dom = load_page(browser, work, index)
    if dom is not None:
        title = squeeze(dom.find_all("title")[0].text()) if dom.find_all("title") else None
        check("mailindex: the title is 'automatically generated list'",
              title == "automatically generated list", title)
        h1 = [squeeze(h.text()) for h in dom.find_all("h1")]
        check("mailindex: H1 'Mail list'", h1 == ["Mail list"], h1)
        items = [li for ol in dom.find_all("ol") for li in ol.find_all("li")]
        check("mailindex: two list items", len(items) == 2, [squeeze(li.text()) for li in items])
        check_anchors(dom, "mailindex", [("crossing.msg", "./crossing.html"),
                                         ("fares.msg", "./fares.html")])
        for a in dom.find_all("a"):
            href = a.attrs.get("href", "")
            check(f"mailindex: the link {href!r} leads to a page",
                  os.path.isfile(os.path.join(folder, href)), sorted(os.listdir(folder)))

    pages = {
        "crossing.html": ("Night crossing resumes", 3, [
            # The full stop that ends the sentence is left out of the address.
            ("www.harbourferry.example.org", "http://www.harbourferry.example.org")]),
        "fares.html": ("Fares from April", 0, [
            ("fares@harbourferry.example.org", "mailto:fares@harbourferry.example.org"),
            ("ftp://ftp.harbourferry.example.org/pub/fares.txt",
             "ftp://ftp.harbourferry.example.org/pub/fares.txt"),
            ("harbourferry.example.com", "ftp://harbourferry.example.com")]),
    }
    for name, (title, items, anchors) in pages.items():
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            check(f"{name} is written", False, sorted(os.listdir(folder)))
            continue
        dom = load_page(browser, work, path)
        if dom is None:
            continue
        check_title_and_h1(dom, name, title)
        check_list_items(dom, name, items)
        check_anchors(dom, name, anchors)
        text = body_text(dom)
        check(f"{name}: the mail headers are left out", "Subject:" not in text
              and "From:" not in text, text[:300])


# --- A gateway request ---

GATE = ('<BODY BGCOLOR="#F0F0FF" TEXT="#000000">\n'
        '<P><A HREF="/">Back to the harbour</A></BODY>\n')
GATEWAY_INPUT = ("Ferry news\n"
                 "\n"
                 "The night crossing runs again from Monday & costs less.\n"
                 "Write to news@harbourferry.example.org for the printed timetable.\n")


def gateway_case(program, browser, work):
    print("== gateway mode (lumivert.gate and lumivert.txt in the current folder, under CGI)")
    folder = os.path.join(work, "gate")
    os.mkdir(folder)
    with open(os.path.join(folder, "lumivert.gate"), "w", encoding="ascii") as gate:
        gate.write(GATE)
    with open(os.path.join(folder, "lumivert.txt"), "w", encoding="ascii") as text:
        text.write(GATEWAY_INPUT)
    # The command line is ignored in gateway mode: /a must not add an address section. A web
    # server's CGI sets GATEWAY_INTERFACE, without which the gate file is not looked at.
    result = run_program(program, folder, ["/a"], {"GATEWAY_INTERFACE": "CGI/1.1"})
    check("the gateway run completes with status 1", result.returncode == 1,
          (result.returncode, result.stdout[-500:]))
    check("the response starts with the Content-type header",
          result.stdout.startswith(GATEWAY_HEADER), result.stdout[:60])
    check("lumivert.txt is deleted after the run",
          not os.path.exists(os.path.join(folder, "lumivert.txt")), sorted(os.listdir(folder)))

    page = os.path.join(work, "gateway.html")
    with open(page, "wb") as out:
        out.write(result.stdout[len(GATEWAY_HEADER):])
    dom = load_page(browser, work, page)
    if dom is None:
        return
    check_title_and_h1(dom, "gateway", "Ferry news")
    bodies = dom.find_all("body")
    colour = bodies[0].attrs.get("bgcolor") if bodies else None
    check("gateway: the BODY comes from the gate file", colour == "#F0F0FF",
          bodies[0].attrs if bodies else None)
    check_anchors(dom, "gateway", [
        ("news@harbourferry.example.org", "mailto:news@harbourferry.example.org"),
        ("Back to the harbour", "/")])
    text = body_text(dom)
    check("gateway: '&' reads as text", "from Monday & costs less" in text, text[:300])
    check("gateway: no address section", not dom.find_all("address"),
          len(dom.find_all("address")))


# --- National characters, served by a web server that names no character set ---

SAMPLE_TEXT = "Café “menu” — Pádraig"
SAMPLE_DOCUMENTS = {
    # UTF-8, as most text is today.
    "utf8": "Menu\n\n{}\n".format(SAMPLE_TEXT).encode("utf-8"),
    # Latin-1 with the Windows punctuation in 0x80-0x9F: curly quotes and an em dash.
    "latin1": "Menu\n\n{}\n".format(SAMPLE_TEXT).encode("cp1252"),
}


def start_server(folder):
    """A loopback web server for folder (its Content-Type names no charset), and its port."""
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    server = subprocess.Popen(
        [sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder,
         str(port)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return server, port
        except OSError:
            if server.poll() is not None:
                break
            import time
            time.sleep(0.05)
    server.kill()
    return None, port


def charset_case(program, browser, work):
    print("== national characters in UTF-8 and Latin-1, under the C and a UTF-8 locale, served")
    folder = os.path.join(work, "served")
    os.mkdir(folder)
    pages = []
    for kind, document in SAMPLE_DOCUMENTS.items():
        for locale in ("C", "C.UTF-8"):
            name = f"{kind}-{locale.replace('.', '-')}"
            with open(os.path.join(folder, name + ".txt"), "wb") as text:
                text.write(document)
            result = run_program(program, folder, [name + ".txt"], {"LC_ALL": locale})
            check(f"{name}: the run completes", result.returncode == 1,
                  (result.returncode, result.stdout[-300:]))
            pages.append(name)
    server, port = start_server(folder)
    check("a loopback web server starts", server is not None)
    if server is None:
        return
    try:
        for name in pages:
            url = f"http://127.0.0.1:{port}/{name}.html"
            result = run_browser(browser_command(browser, work) + ["--dump-dom", url])
            dumped = result is not None and result.returncode == 0
            check(f"Chromium loads {url}", dumped, None if dumped else "no DOM")
            if not dumped:
                continue
            text = body_text(parse_dom(result.stdout.decode("utf-8", errors="replace")))
            check(f"{name}: the page reads {SAMPLE_TEXT!r}", SAMPLE_TEXT in text, text[:200])
    finally:
        server.terminate()
        server.wait(timeout=10)


# --- The modern page: every character kept, every address a link ---

# A UTF-8 document in several scripts, with addresses where they are easy to get wrong: a query
# string and a fragment, a sentence's full stop, parentheses, angle brackets, www. and mail.
HTML5_DOCUMENT = (
    "Ferry timetable – Fährplan – Расписание\n"
    "\n"
    "Greek: Δρομολόγια πλοίων. Russian: паром отходит в 7 часов. Japanese: フェリーの時刻表。\n"
    "Arabic: جدول العبارات. Hebrew: לוח זמנים. Hindi: नौका समय-सारणी. Icelandic: Ferjuáætlun þú.\n"
    "\n"
    "The crossings are listed at http://ferry.example.org/times?from=north&to=south#night and\n"
    "the fares at https://ferry.example.org/fares?year=2026&zone=2#adults today.\n"
    "Bookings close at https://ferry.example.org/book.\n"
    "The archive (https://archive.example.org/ferry?page=2) keeps old timetables.\n"
    "Changes are announced at <https://news.example.org/ferry?tag=changes#latest> first.\n"
    "The harbour's own pages are at www.harbour.example.net/ferry?lang=de and the office\n"
    "answers at office.ferry@example.org, ça va.\n"
)
# (address as written, href), in the order of the document.
HTML5_LINKS = [
    ("http://ferry.example.org/times?from=north&to=south#night",
     "http://ferry.example.org/times?from=north&to=south#night"),
    ("https://ferry.example.org/fares?year=2026&zone=2#adults",
     "https://ferry.example.org/fares?year=2026&zone=2#adults"),
    ("https://ferry.example.org/book", "https://ferry.example.org/book"),
    ("https://archive.example.org/ferry?page=2", "https://archive.example.org/ferry?page=2"),
    ("https://news.example.org/ferry?tag=changes#latest",
     "https://news.example.org/ferry?tag=changes#latest"),
    ("www.harbour.example.net/ferry?lang=de", "https://www.harbour.example.net/ferry?lang=de"),
    ("office.ferry@example.org", "mailto:office.ferry@example.org"),
]


def without_white_space(text):
    return "".join(text.split())


def html5_case(program, browser, work):
    print("== the modern page (--html5) of a UTF-8 document, under the C locale")
    folder = os.path.join(work, "html5")
    os.mkdir(folder)
    with open(os.path.join(folder, "timetable.txt"), "w", encoding="utf-8") as text:
        text.write(HTML5_DOCUMENT)
    result = run_program(program, folder, ["--html5", "timetable.txt"])
    check("lumivert --html5 timetable.txt completes with status 1", result.returncode == 1,
          (result.returncode, result.stdout[-500:]))
    page = os.path.join(folder, "timetable.html")
    if not os.path.isfile(page):
        check("timetable.html is written", False, sorted(os.listdir(folder)))
        return
    dom = load_page(browser, work, page)
    if dom is None:
        return
    bodies = dom.find_all("body")
    text = bodies[0].text() if bodies else ""
    check("html5: the body's text is the document's, white space aside",
          without_white_space(text) == without_white_space(HTML5_DOCUMENT), text)
    check_anchors(dom, "html5", HTML5_LINKS)


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    program, source, build = (os.path.abspath(a) for a in argv[1:])
    browser = find_browser()
    if browser is None:
        print("SKIP: Chromium is not installed (apt-get install chromium)")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="lumivert-browser-") as work:
        report_case(program, source, build, browser, work)
        mail_case(program, browser, work)
        gateway_case(program, browser, work)
        charset_case(program, browser, work)
        html5_case(program, browser, work)
    print(f"browser checks: {passes} ok, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
