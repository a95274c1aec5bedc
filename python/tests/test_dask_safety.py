"""lumivert.dask on trees that others can write to: links planted where pages and folders go,
inputs swapped after the walk, FIFOs, files at the pages' names that are not lumivert's, the
output folder inside a tree walked, and files that are not text.

The runs use Dask's synchronous scheduler, in this process, so that a test can change the tree
between the walk and the conversions.
"""

import os
import subprocess
import sys
import threading

import pytest

if os.environ.get("CI"):
    import dask
else:
    dask = pytest.importorskip("dask")
    pytest.importorskip("dask.bag")

import lumivert.dask  # noqa: E402

NOTES = b"Ferry notes\n\nThe boats leave at 7 & 9.\n"
SECRET = b"ssh-ed25519 AAAA the victim's key\n"


def write(path, data=NOTES):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def files_below(root):
    """Every name below root, folders and links too, relative to it."""
    found = []
    for folder, folders, files in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, name), root) for name in folders + files]
    return sorted(found)


@pytest.fixture(autouse=True)
def synchronous():
    with dask.config.set(scheduler="synchronous"):
        yield


def finishing(fifo, call):
    """call's result; call must not wait for a writer of the FIFO at fifo. Should it still run
    after a while, a writer opens the FIFO and closes it, which ends the wait, and the test
    fails."""
    result = []
    thread = threading.Thread(target=lambda: result.append(call()), daemon=True)
    thread.start()
    thread.join(timeout=30)
    waited = thread.is_alive()
    while thread.is_alive():
        try:
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass
        thread.join(timeout=0.01)
    assert not waited, f"the run waited for a writer of {fifo}"
    return result[0]


def failures(report):
    return {source: message for source, message in report.failed}


# --- Links where pages and folders go ---


def test_links_planted_in_the_output_folder_are_left_alone(tmp_path):
    docs, site = tmp_path / "docs", tmp_path / "site"
    write(str(docs / "notes.txt"))
    write(str(docs / "sub" / "deep.txt"))
    write(str(docs / "ok.txt"))
    write(str(tmp_path / "home" / "authorized_keys"), SECRET)
    (tmp_path / "victim").mkdir()
    site.mkdir()
    os.symlink("../home/authorized_keys", site / "notes.html")
    os.symlink("../victim", site / "sub")

    report = lumivert.dask.convert_tree([str(docs)], str(site))

    assert read(tmp_path / "home" / "authorized_keys") == SECRET
    assert os.listdir(tmp_path / "victim") == []
    assert os.readlink(site / "notes.html") == "../home/authorized_keys"
    assert os.readlink(site / "sub") == "../victim"
    failed = failures(report)
    assert sorted(failed) == [str(docs / "notes.txt"), str(docs / "sub" / "deep.txt")]
    assert failed[str(docs / "notes.txt")] == (
        f"the page {site / 'notes.html'} is a symbolic link: left as it is"
    )
    assert failed[str(docs / "sub" / "deep.txt")] == (
        f"the page's folder {site / 'sub'} is a symbolic link: left as it is"
    )
    assert report.converted == 1
    assert files_below(site) == ["notes.html", "ok.html", "sub"]


# --- Inputs ---


def replace_with_link(path, tmp_path):
    os.remove(path)
    os.symlink(tmp_path / "private" / "secret.txt", path)


def replace_with_file(path, tmp_path):
    write(str(tmp_path / "other.txt"), b"Another file.\n")
    os.rename(tmp_path / "other.txt", path)


def replace_folder_with_link(path, tmp_path):
    folder = os.path.dirname(path)
    os.rename(folder, folder + ".moved")
    os.symlink(tmp_path / "private", folder)


def replace_with_fifo(path, tmp_path):
    os.remove(path)
    os.mkfifo(path)


@pytest.mark.parametrize("swap, message", [
    (replace_with_link, "is a symbolic link: not followed"),
    (replace_with_file, "was replaced after the walk: not read"),
    (replace_folder_with_link, "was replaced after the walk: not read"),
    (replace_with_fifo, "is a FIFO, not a regular file: not read"),
])
def test_an_input_swapped_after_the_walk_is_not_read(tmp_path, monkeypatch, swap, message):
    docs, site = tmp_path / "docs", tmp_path / "site"
    victim = str(docs / "sub" / "notes.txt")
    write(victim)
    write(str(docs / "ok.txt"))
    write(str(tmp_path / "private" / "secret.txt"), SECRET)
    write(str(tmp_path / "private" / "notes.txt"), SECRET)
    walk = lumivert.dask.collect

    def collect_then_swap(*arguments):
        found = walk(*arguments)
        swap(victim, tmp_path)
        return found

    monkeypatch.setattr(lumivert.dask, "collect", collect_then_swap)
    report = finishing(victim, lambda: lumivert.dask.convert_tree([str(docs)], str(site)))

    assert failures(report) == {victim: f"the input file {victim} {message}"}
    assert report.converted == 1
    assert not (site / "sub" / "notes.html").exists()


def test_links_and_fifos_given_or_met(tmp_path):
    """A link met while walking is passed over with a note; a link named as an input is resolved
    once and its file converted; a FIFO is never waited for."""
    docs, site = tmp_path / "docs", tmp_path / "site"
    write(str(tmp_path / "private" / "secret.txt"), SECRET)
    write(str(docs / "notes.txt"))
    os.symlink("../private/secret.txt", docs / "planted.txt")
    os.symlink("../private", docs / "planted-folder")
    os.mkfifo(docs / "pipe.txt")  # met: no regular file, so no input
    os.symlink("docs/notes.txt", tmp_path / "named.txt")
    os.mkfifo(tmp_path / "named-pipe.txt")
    inputs = [str(docs), str(tmp_path / "named.txt"), str(tmp_path / "named-pipe.txt")]

    report = finishing(str(tmp_path / "named-pipe.txt"),
                       lambda: lumivert.dask.convert_tree(inputs, str(site)))

    assert sorted(report.skipped) == [
        (str(docs / "planted-folder"), "a symbolic link: not followed"),
        (str(docs / "planted.txt"), "a symbolic link: not followed"),
    ]
    pipe = str(tmp_path / "named-pipe.txt")
    assert failures(report) == {pipe: f"the input file {pipe} is a FIFO, not a regular file: "
                                      "not read"}
    assert files_below(site) == ["named.html", "notes.html"]
    assert read(site / "named.html") == read(site / "notes.html")
    assert SECRET.strip() not in read(site / "named.html")


# --- What stands at a page's name ---


def own_page(path):
    lumivert.convert_file(path.with_name("source.txt"), out=path, profile="html5")


def own_classic_page(path):
    lumivert.convert_file(path.with_name("source.txt"), out=path)


def foreign_page(path):
    path.write_bytes(b"<html><head><title>Mine</title></head><body>by hand</body></html>\n")


def folder(path):
    path.mkdir()
    (path / "inside").write_bytes(b"kept\n")


@pytest.mark.parametrize("make, force, replaced", [
    (own_page, False, True),
    (own_classic_page, False, True),
    (foreign_page, False, False),
    (foreign_page, True, True),
    (folder, True, False),
])
def test_an_existing_file_is_replaced_only_when_lumivert_made_it(tmp_path, make, force,
                                                                 replaced):
    docs, site = tmp_path / "docs", tmp_path / "site"
    write(str(docs / "notes.txt"))
    site.mkdir()
    (site / "source.txt").write_bytes(b"An earlier page.\n")
    page = site / "notes.html"
    make(page)
    before = files_below(site)
    if page.is_file():
        page.chmod(0o640)
        old = page.read_bytes()

    report = lumivert.dask.convert_tree([str(docs)], str(site), force=force)

    expected = lumivert.convert(NOTES, name=str(docs / "notes.txt"), base_folder=str(site))
    if replaced:
        assert (report.converted, report.failed) == (1, [])
        assert page.read_bytes() == expected.encode(expected.charset, "surrogateescape")
        assert page.stat().st_mode & 0o777 == 0o640
    else:
        assert report.converted == 0
        [(source, message)] = report.failed
        assert source == str(docs / "notes.txt")
        assert message.startswith(f"{page} is not a page lumivert made" if page.is_file()
                                  else f"the page {page} is a folder")
        assert page.is_dir() or page.read_bytes() == old
    assert files_below(site) == before


def test_command_line_force(tmp_path):
    docs, site = tmp_path / "docs", tmp_path / "site"
    write(str(docs / "notes.txt"))
    os.symlink("notes.txt", docs / "link.txt")
    site.mkdir()
    foreign_page(site / "notes.html")
    base = [sys.executable, "-m", "lumivert.dask", "--output-dir", str(site), str(docs)]

    run = subprocess.run(base, capture_output=True, timeout=300)

    assert run.returncode == 1, run.stderr
    assert run.stderr.decode().splitlines()[:3] == [
        f"{docs / 'link.txt'}: skipped: a symbolic link: not followed",
        f"{docs / 'notes.txt'}: {site / 'notes.html'} is not a page lumivert made: "
        "left as it is (force replaces it)",
        "0 converted, 1 skipped, 1 failed",
    ]
    assert b"by hand" in (site / "notes.html").read_bytes()

    run = subprocess.run([*base, "--force", "--quiet"], capture_output=True, timeout=300)

    assert run.returncode == 0, run.stderr
    assert b"by hand" not in (site / "notes.html").read_bytes()


# --- The walk ---


def test_the_output_folder_inside_a_tree_is_not_walked(tmp_path):
    docs = tmp_path / "docs"
    write(str(docs / "notes.txt"))
    write(str(docs / "site" / "stray.txt"), b"Left in the output folder.\n")
    site = str(docs / "site")

    for _ in range(2):
        report = lumivert.dask.convert_tree([str(docs)], site)
        assert (report.converted, report.failed) == (1, [])

    assert files_below(site) == ["notes.html", "stray.txt"]


HEADS = {
    "gzip.txt": b"\x1f\x8b\x08\x00 compressed",
    "pdf.txt": b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n",
    "nul.txt": b"text until\0a NUL byte\n",
    "controls.txt": b"\x01\x02\x03\x04 mostly controls\n",
    "bzip2.txt": b"BZh91AY&SY\x00\x01",
    "bzh-word.txt": b"BZhello is a word here.\n",
    "webp.txt": b"RIFF\x10\x00\x00\x00WEBPVP8 ",
    "tar.txt": b"archive".ljust(257, b"\0") + b"ustar\x0000",
    "utf16.txt": "Notes in UTF-16\n".encode("utf-16"),
    "latin1.txt": "Caf\xe9 notes, na\xefve.\n".encode("latin-1"),
    "terminal.txt": b"Coloured \x1b[1mbold\x1b[0m text\x08\x08 and a form feed\x0c\n",
    "empty.txt": b"",
}


def test_files_that_are_not_text_are_skipped_as_the_program_skips_them(program, tmp_path):
    docs = tmp_path / "docs"
    for name, data in HEADS.items():
        write(str(docs / name), data)

    batch = subprocess.run(
        [program, f"--output-dir={tmp_path / 'program'}", "--include=*.txt", str(docs)],
        capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=300,
    )
    report = lumivert.dask.convert_tree([str(docs)], str(tmp_path / "dask"))

    lines = batch.stderr.decode().splitlines()
    program_skipped = sorted(tuple(line.split(": skipped: ")) for line in lines
                             if ": skipped: " in line)
    assert sorted(report.skipped) == program_skipped
    assert {os.path.basename(source) for source, _ in report.skipped} == {
        "gzip.txt", "pdf.txt", "nul.txt", "controls.txt", "bzip2.txt", "webp.txt", "tar.txt"
    }
    assert report.failed == []
    assert report.converted == len(HEADS) - len(report.skipped)
    assert files_below(tmp_path / "dask") == files_below(tmp_path / "program")
