#!/usr/bin/env python3
"""The batch form where a unit test cannot look: its progress line on a terminal (a pseudo-terminal
from python's pty), none when standard error is a pipe, and SIGINT in the middle of a run, which
must leave no temporary file and no half page.

Usage: batch_terminal_test.py LUMIVERT
"""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DOCUMENT = (
    "A Report\n\n"
    + "Ordinary text of a paragraph, long enough to be a paragraph, with www.example.org.\n" * 30
    + "\n- one\n- two\n\n    code  1\n    code  2\n"
)
ENV = {"LC_ALL": "C", "SOURCE_DATE_EPOCH": "889228800", "PATH": os.environ.get("PATH", "")}


def make_tree(root, folders, per_folder):
    for f in range(folders):
        folder = os.path.join(root, "in", "part %d" % f)
        os.makedirs(folder)
        for i in range(per_folder):
            with open(os.path.join(folder, "doc %d.txt" % i), "w") as out:
                out.write(DOCUMENT)


def read_all(fd):
    data = b""
    while True:
        try:
            ready, _, _ = select.select([fd], [], [], 60)
            if not ready:
                break
            chunk = os.read(fd, 65536)
        except OSError:  # the terminal's other end is gone
            break
        if not chunk:
            break
        data += chunk
    return data


def check(condition, message):
    if not condition:
        print("FAIL:", message)
        sys.exit(1)


def progress_on_a_terminal(program, root):
    master, slave = pty.openpty()
    run = subprocess.Popen([program, "--output-dir=out", "--jobs=1", "in"], cwd=root, env=ENV,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    shown = read_all(master)
    os.close(master)
    check(run.wait() == 0, "status %r" % run.returncode)
    text = shown.decode("ascii", "replace")
    updates = [part for part in text.split("\r\x1b[K") if part]
    check(len(updates) >= 2, "a progress line and the summary: %r" % text[-300:])
    progress = updates[-2]
    check(" files, " in progress and " MB/s, " in progress and " elapsed, ETA " in progress,
          "the progress line: %r" % progress)
    done, total = progress.split(" ")[0].rstrip("+").split("/")
    check(int(done) <= int(total) <= 3000, "files done/total: %r" % progress)
    # The line is wiped before the summary, which stands on its own line.
    check(updates[-1].replace("\r\n", "\n")
          == "3000 converted, 0 up to date, 0 skipped, 0 failed\n",
          "the summary: %r" % updates[-1])
    print("progress on a terminal: %d updates, the last %r" % (len(updates) - 1, progress))


def nothing_on_a_pipe(program, root):
    run = subprocess.run([program, "--output-dir=out2", "in"], cwd=root, env=ENV,
                         stdin=subprocess.DEVNULL, capture_output=True)
    check(run.returncode == 0, "status %r" % run.returncode)
    check(run.stderr == b"3000 converted, 0 up to date, 0 skipped, 0 failed\n",
          "stderr %r" % run.stderr[:300])
    quiet = subprocess.run([program, "--output-dir=out3", "--quiet", "in"], cwd=root, env=ENV,
                           stdin=subprocess.DEVNULL, capture_output=True)
    check(quiet.returncode == 0 and quiet.stderr == b"", "--quiet: %r" % quiet.stderr[:300])


def interrupted_mid_run(program, root):
    reference = os.path.join(root, "in", "part 0", "doc 0.txt")
    subprocess.run([program, reference, os.path.join(root, "reference.html")], env=ENV,
                   stdout=subprocess.DEVNULL, check=False)
    with open(os.path.join(root, "reference.html"), "rb") as page:
        expected = page.read()
    out = os.path.join(root, "out4")
    run = subprocess.Popen([program, "--output-dir=out4", "--jobs=2", "in"], cwd=root, env=ENV,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
    deadline = time.monotonic() + 60
    first_page = False
    while not first_page and time.monotonic() < deadline and run.poll() is None:
        for _, _, files in os.walk(out):
            if any(name.endswith(".html") for name in files):
                first_page = True
                break
        time.sleep(0.005)
    check(first_page, "no page appeared")
    run.send_signal(signal.SIGINT)
    _, err = run.communicate(timeout=60)
    check(run.returncode == 130, "status %r after SIGINT: %r" % (run.returncode, err[-300:]))
    pages = 0
    for folder, _, files in os.walk(out):
        for name in files:
            check(".lumivert-" not in name, "a temporary file is left: %s" % name)
            with open(os.path.join(folder, name), "rb") as page:
                check(page.read() == expected, "a page is not whole: %s" % name)
            pages += 1
    check(0 < pages, "no page is left")
    print("interrupted after %d of 3000 pages, every one whole, no temporary file" % pages)


def main():
    program = os.path.abspath(sys.argv[1])
    root = tempfile.mkdtemp(prefix="lumivert-batch-")
    try:
        make_tree(root, 10, 300)
        progress_on_a_terminal(program, root)
        nothing_on_a_pipe(program, root)
        interrupted_mid_run(program, root)
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
