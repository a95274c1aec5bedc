"""lumivert.dask against the program's batch form: the same tree, the same pages, byte for byte.

The Dask workers inherit this process's environment: PYTHONPATH, which finds the module, and
the fixed SOURCE_DATE_EPOCH that conftest sets.
"""

import os
import random
import subprocess
import sys

import pytest

# Skipped without Dask's distributed, except under CI, where tools/setup.sh installed it.
if os.environ.get("CI"):
    import distributed
else:
    distributed = pytest.importorskip("distributed")

import lumivert.dask  # noqa: E402

DOCUMENTS = 2000
SMALL_LIMIT = 48_000  # max_input_bytes that the two large documents exceed


# --- The tree ---

WORDS = (
    "the quick brown fox jumps over a lazy dog while seven wizards quietly box "
    "jackdaws near the old mill river bank and every morning report ends here"
).split()
LATIN1_WORDS = ["caf\xe9", "na\xefve", "se\xf1or", "\xfcber", "fa\xe7ade", "co\xf6perate"]
CYRILLIC_WORDS = ["привет", "мир", "дом"]


def sentence(rng, words=WORDS):
    text = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14)))
    return text[0].upper() + text[1:] + rng.choice(".!?")


def paragraph(rng, words=WORDS):
    return "\n".join(sentence(rng, words) for _ in range(rng.randint(1, 5)))


def document(rng, index):
    """One of several shapes, as text: prose, headings, lists, code, mail headers, addresses."""
    shape = index % 7
    parts = []
    if shape == 0:
        parts = [paragraph(rng) for _ in range(rng.randint(1, 6))]
    elif shape == 1:
        title = sentence(rng).rstrip(".!?")
        parts = [title, "=" * len(title), paragraph(rng), "1. First step", "2. Second step"]
    elif shape == 2:
        parts = ["Items:", "\n".join(f"  * {sentence(rng)}" for _ in range(rng.randint(2, 8)))]
    elif shape == 3:
        parts = [paragraph(rng), "    for (int i = 0; i < n; ++i) {\n        x[i] = 0;\n    }"]
    elif shape == 4:
        addresses = f"See http://example.org/{index} or write to user{index}@example.com."
        parts = [addresses, paragraph(rng)]
    elif shape == 5:
        parts = ["From: someone@example.org\nSubject: notes " + str(index), paragraph(rng)]
    else:
        parts = ["CHAPTER " + str(index), paragraph(rng), "> quoted " + sentence(rng)]
    return "\n\n".join(parts) + ("\n" if index % 11 else "")


def encoded(rng, index, text):
    """The document's bytes: mostly UTF-8, some Latin-1, Windows-1252, with CR LF, or a BOM."""
    kind = index % 13
    if kind == 3:
        return (text + "\n" + paragraph(rng, LATIN1_WORDS)).encode("latin-1")
    if kind == 5:
        return (text + "\n\u201cquoted\u201d \u2013 dash\n").encode("cp1252")
    if kind == 7:
        return (text + "\n" + paragraph(rng, CYRILLIC_WORDS)).encode("utf-8")
    if kind == 9:
        return text.replace("\n", "\r\n").encode("utf-8")
    if kind == 11:
        return b"\xef\xbb\xbf" + text.encode("utf-8")
    return text.encode("utf-8")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def make_tree(root, count):
    """count documents in nested folders, two of them over SMALL_LIMIT, with the names a walk
    must take or pass over; returns the paths of the large ones."""
    rng = random.Random(19)
    folders = ["", "a", "a/b", "a/b/c", "d", "d/e.f", "g h", ".hidden"]
    for index in range(count - 2):
        name = f"doc{index}.txt" if index % 17 else f"doc.{index}.notes.txt"
        data = encoded(rng, index, document(rng, index))
        write(os.path.join(root, folders[index % len(folders)], name), data)
    large = [os.path.join(root, "a/large.txt"), os.path.join(root, "d/e.f/large.txt")]
    for path in large:
        write(path, (paragraph(rng) + "\n\n").encode() * 400)
        assert os.path.getsize(path) > SMALL_LIMIT
    # Passed over by the default include, or by the walk.
    write(os.path.join(root, "a/notes.md"), b"not an input\n")
    write(os.path.join(root, "a/page.html"), b"<p>not an input</p>\n")
    write(os.path.join(root, "a/README"), b"not an input\n")
    os.makedirs(os.path.join(root, "elsewhere"), exist_ok=True)
    os.symlink("../doc1.txt", os.path.join(root, "a/link.txt"))
    os.symlink("../a", os.path.join(root, "d/linked-folder"))
    # An input all the same: hidden, and a name that is all extension (its page is ".html").
    write(os.path.join(root, ".dot.txt"), b"Hidden but taken.\n")
    write(os.path.join(root, "elsewhere/.txt"), b"All extension.\n")
    return large


def pages(root):
    """Every file below root, as {relative path: bytes}."""
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, root)] = file.read()
    return found


def run_program(program, output_dir, *arguments):
    """The batch form, in a UTF-8 locale, where it reads a document's bytes as the library does."""
    return subprocess.run(
        [program, f"--output-dir={output_dir}", "--jobs=2", *arguments],
        capture_output=True,
        check=False,
        env=dict(os.environ, LC_ALL="C.UTF-8"),
    )


# --- Fixtures ---


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
    ) as cluster, distributed.Client(cluster) as connected:
        yield connected


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    root = str(tmp_path_factory.mktemp("tree") / "docs")
    large = make_tree(root, DOCUMENTS)
    return root, large


# --- Tests ---


def test_pages_match_the_batch_form(program, client, tree, tmp_path):
    root, large = tree
    named = os.path.join(root, "a/b/doc2.txt")
    # The program's own selection takes more than "*.txt"; and of several named inputs, it puts
    # a folder's pages below a folder of its own, so the folder and the file go in two runs.
    for inputs in (["--include=*.txt", root], [named]):
        expected = run_program(program, tmp_path / "program", "--html5", "--toc", *inputs)
        assert expected.returncode == 0, expected.stderr

    report = lumivert.dask.convert_tree(
        [root, named], str(tmp_path / "dask"), client=client, profile="html5", toc=True,
        max_input_bytes=SMALL_LIMIT,
    )

    assert sorted(path for path, _ in report.failed) == sorted(large)
    assert all(message for _, message in report.failed)
    want = pages(tmp_path / "program")
    for path in large:
        del want[lumivert.page_name(os.path.relpath(path, root))]
    got = pages(tmp_path / "dask")
    assert report.converted == len(want) == DOCUMENTS + 1
    assert sorted(got) == sorted(want)
    differing = [name for name in want if got[name] != want[name]]
    assert not differing, differing[:10]
    for name in (".dot.html", "elsewhere/.html", "doc2.html", ".hidden/doc7.html"):
        assert name in got


def test_classic_pages_and_failures_match(program, client, tmp_path):
    """The classic page, its line limit failing in both, and --include globs of the C library."""
    root = str(tmp_path / "in")
    write(os.path.join(root, "ok.txt"), b"Short\n=====\n\nA classic page.\n")
    write(os.path.join(root, "sub/long.txt"), b"line\n" * 9000)
    write(os.path.join(root, "sub/b.md"), b"Taken by [a-c]*.md.\n")
    write(os.path.join(root, "sub/d.md"), b"Not taken.\n")
    write(os.path.join(root, "sub/e\\*.md"), b"Taken by e\\\\*.md, a C escape.\n")
    write(os.path.join(root, "x.html.txt"), b"The extension is txt.\n")
    write(os.path.join(root, "y.HTML5"), b"Refused by its name.\n")
    includes = ["*.txt", "[a-c]*.md", "e\\\\*.md", "*.HTML5"]

    globs = (f"--include={glob}" for glob in includes)
    expected = run_program(program, tmp_path / "program", *globs, root)
    report = lumivert.dask.convert_tree(
        [root], str(tmp_path / "dask"), client=client, include=includes
    )

    assert expected.returncode == 1
    lines = expected.stderr.decode().splitlines()[:-1]  # less the summary
    program_failed = sorted(line.split(":")[0] for line in lines if ": skipped: " not in line)
    program_skipped = sorted(line.split(":")[0] for line in lines if ": skipped: " in line)
    assert program_failed == [os.path.join(root, "sub/long.txt")]
    # A page a glob takes: the program skips it, this module refuses it.
    assert program_skipped == [os.path.join(root, "y.HTML5")]
    assert sorted(path for path, _ in report.failed) == program_failed + program_skipped
    assert pages(tmp_path / "dask") == pages(tmp_path / "program")
    assert report.converted == 4


def test_command_line(client, tmp_path):
    root = str(tmp_path / "in")
    write(os.path.join(root, "one.txt"), b"One.\n")
    write(os.path.join(root, "deep/two.txt"), b"Two.\n")
    write(os.path.join(root, "deep/big.txt"), b"Too big.\n" * 100)
    scheduler = client.scheduler.address
    base = [sys.executable, "-m", "lumivert.dask", "--output-dir", str(tmp_path / "out"), "--html5"]

    run = subprocess.run(
        [*base, "--scheduler", scheduler, "--max-input-bytes", "500", root], capture_output=True
    )

    assert run.returncode == 1, run.stderr
    lines = run.stderr.decode().splitlines()
    assert lines[0].startswith(os.path.join(root, "deep/big.txt") + ": ")
    # The summary follows the failures. Dask may write after it as the process ends (a
    # TimeoutError's traceback, seen on a loaded machine).
    assert lines[1] == "2 converted, 1 failed"
    assert sorted(pages(tmp_path / "out")) == ["deep/two.html", "one.html"]

    # No limit: every document whole.
    run = subprocess.run(
        [*base, "--scheduler", scheduler, "--max-input-bytes", "0", root], capture_output=True
    )
    assert run.returncode == 0, run.stderr
    assert run.stderr.decode().splitlines() == ["3 converted, 0 failed"]
    big = (tmp_path / "out" / "deep" / "big.html").read_text()
    assert big == lumivert.convert_file(os.path.join(root, "deep/big.txt"), profile="html5")

    # Dask's default scheduler, with no cluster: a clean run ends with 0.
    run = subprocess.run([*base, "--quiet", os.path.join(root, "one.txt")], capture_output=True)
    assert (run.returncode, run.stderr) == (0, b"")


@pytest.mark.parametrize(
    "options, message",
    [
        (["--html5", "--lang", "e n"], "not a language tag: e n"),
        (["--charset", "EBCDIC-9"], "unknown character set: EBCDIC-9"),
        (["--toc"], "toc needs the modern profile"),
        (["--max-input-bytes=-1"], "--max-input-bytes: invalid byte count value: '-1'"),
        (["--max-input-bytes", "lots"], "--max-input-bytes: invalid byte count value: 'lots'"),
    ],
)
def test_command_line_refuses_bad_options_before_converting(tmp_path, options, message):
    root = tmp_path / "in"
    write(str(root / "one.txt"), b"One.\n")
    out = tmp_path / "out"
    run = subprocess.run(
        [sys.executable, "-m", "lumivert.dask", "--output-dir", str(out), *options, str(root)],
        capture_output=True,
    )
    assert run.returncode == 2, run.stderr
    stderr = run.stderr.decode()
    error = "python3 -m lumivert.dask: error: "
    last = stderr.splitlines()[-1]
    assert last.startswith(error), stderr
    assert last[len(error):].removeprefix("argument ").startswith(message), stderr
    assert stderr.count("error:") == 1 and "Traceback" not in stderr
    assert not out.exists()


def test_bad_options_are_refused_before_the_walk(tmp_path):
    with pytest.raises(lumivert.BadArgumentError, match="unknown character set"):
        lumivert.dask.convert_tree([str(tmp_path / "missing")], str(tmp_path / "out"),
                                   charset="EBCDIC-9")


def test_unreadable_folder_is_reported(tmp_path):
    root = tmp_path / "in"
    write(str(root / "ok.txt"), b"Fine.\n")
    locked = root / "locked"
    locked.mkdir()
    locked.chmod(0)
    try:
        if os.access(locked, os.R_OK):
            pytest.skip("a superuser reads every folder")
        _, failed = lumivert.dask.collect([str(root)], str(tmp_path / "out"))
    finally:
        locked.chmod(0o755)
    assert failed == [(str(locked), "ERROR in opening input file " + str(locked))]
