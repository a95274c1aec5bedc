"""convert_file(): the page returned or written whole, the file's name, refused inputs and
outputs; the program's page names."""

import errno
import os
import stat
import threading

import pytest

import lumivert

NOTES = b"Ferry notes\n\nThe boats leave at 7 & 9, \x93weather permitting\x94.\n"


def leftovers(folder):
    return [name for name in os.listdir(folder) if ".lumivert-" in name]


@pytest.fixture
def notes(tmp_path):
    path = tmp_path / "notes.txt"
    path.write_bytes(NOTES)
    return path


@pytest.mark.parametrize("profile", ["html5", "classic"])
def test_page_returned_or_written(tmp_path, notes, profile):
    page = lumivert.convert_file(notes, profile=profile)
    expected = lumivert.convert(NOTES, profile=profile, name="notes.txt")
    assert page == expected
    assert (page.charset, page.title) == (expected.charset, expected.title) != ("UTF-8", "")
    out = tmp_path / "site" / "notes.html"
    out.parent.mkdir()
    assert lumivert.convert_file(str(notes), out=out, profile=profile) is None
    assert out.read_bytes() == page.encode(page.charset, "surrogateescape")
    assert leftovers(out.parent) == []


def test_no_limit_takes_the_whole_file(tmp_path):
    path = tmp_path / "long.txt"
    path.write_bytes(NOTES * 4000)
    page = lumivert.convert_file(path, profile="html5", max_input_bytes=0)
    assert page == lumivert.convert_file(path, profile="html5")
    assert page.count("weather permitting") == 4000
    with pytest.raises(lumivert.TooLargeError):
        lumivert.convert_file(path, max_input_bytes=len(NOTES) * 4000 - 1)


def test_file_name_is_the_modern_title_of_last_resort(tmp_path):
    path = tmp_path / "harbour hours.txt"
    path.write_bytes(b"   \n")
    modern = {"profile": "html5"}
    assert "<title>harbour hours.txt</title>" in lumivert.convert_file(path, **modern)
    assert "<title>other</title>" in lumivert.convert_file(path, name="other", **modern)
    page = lumivert.convert_file(os.fsencode(path), title="Given", **modern)
    assert "<title>Given</title>" in page and page.title == "Given"


@pytest.mark.parametrize("name", ["old.html", "old.HTML", "old.html5"])
def test_input_named_as_a_page_is_refused(tmp_path, name):
    path = tmp_path / name
    path.write_bytes(NOTES)
    for out in (None, tmp_path / "new.html"):
        with pytest.raises(lumivert.HtmlInputError) as raised:
            lumivert.convert_file(path, out=out)
        assert isinstance(raised.value, ValueError) and raised.value.status == 8
    assert sorted(os.listdir(tmp_path)) == [name]


@pytest.mark.parametrize(
    "name, page, html",
    [
        ("notes.txt", "notes.html", False),
        ("a/notes.txt", "a/notes.html", False),
        ("x.tar.gz", "x.tar.html", False),
        ("README", "README.html", False),
        ("a.b/c", "a.b/c.html", False),
        (".txt", ".html", False),
        ("d/.profile", "d/.html", False),
        ("x.htm", "x.html", False),
        ("x.html.txt", "x.html.html", False),
        ("x.HTML5", "x.html", True),
        (b"caf\xe9.txt", b"caf\xe9.html", False),
    ],
)
def test_page_names_are_the_programs(name, page, html):
    assert lumivert.page_name(name) == page
    assert lumivert.has_html_extension(name) is html


def test_existing_page_replaced_keeping_its_permissions(tmp_path, notes):
    out = tmp_path / "notes.html"
    out.write_bytes(b"old page")
    os.chmod(out, 0o640)
    inode = out.stat().st_ino
    lumivert.convert_file(notes, out=out)
    expected = lumivert.convert(NOTES)
    assert out.read_bytes() == expected.encode(expected.charset, "surrogateescape")
    assert stat.S_IMODE(out.stat().st_mode) == 0o640
    assert out.stat().st_ino != inode  # renamed into place, never written over
    new = tmp_path / "new.html"
    umask = os.umask(0o022)
    os.umask(umask)
    lumivert.convert_file(notes, out=os.fsencode(new))
    assert stat.S_IMODE(new.stat().st_mode) == 0o666 & ~umask
    long_name = tmp_path / ("n" * 250)
    lumivert.convert_file(notes, out=str(long_name))
    assert long_name.read_bytes() == out.read_bytes()
    assert leftovers(tmp_path) == []


def test_symbolic_link_output_is_refused_and_left_alone(tmp_path, notes):
    (tmp_path / "pages").mkdir()
    target = tmp_path / "pages" / "notes.html"
    target.write_bytes(b"old page")
    link = tmp_path / "current.html"
    link.symlink_to(target)
    with pytest.raises(OSError) as raised:
        lumivert.convert_file(notes, out=link, profile="html5")
    assert raised.value.errno == errno.ELOOP
    assert "symbolic link" in str(raised.value)
    assert link.is_symlink() and os.readlink(link) == str(target)
    assert target.read_bytes() == b"old page"
    assert leftovers(tmp_path) == [] and leftovers(target.parent) == []


def test_fifo_output_written_directly(tmp_path, notes):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()))
    reader.start()
    lumivert.convert_file(notes, out=fifo, profile="html5")
    reader.join(timeout=30)
    assert stat.S_ISFIFO(fifo.lstat().st_mode)
    assert received == [lumivert.convert_file(notes, profile="html5").encode("utf-8")]


def same_path(notes):
    return notes


def hard_link(notes):
    link = notes.with_name("linked.txt")
    os.link(notes, link)
    return link


def symbolic_link(notes):
    link = notes.with_name("pointer.html")
    link.symlink_to(notes.name)
    return link


@pytest.mark.parametrize("output_for", [same_path, hard_link, symbolic_link])
def test_output_that_is_the_input_is_refused(notes, output_for):
    out = output_for(notes)
    with pytest.raises(lumivert.SameFileError) as raised:
        lumivert.convert_file(notes, out=out)
    assert isinstance(raised.value, ValueError) and raised.value.status == 7
    assert notes.read_bytes() == NOTES
    assert leftovers(notes.parent) == []


def test_failed_conversion_leaves_the_old_page(tmp_path, notes):
    out = tmp_path / "notes.html"
    out.write_bytes(b"old page")
    with pytest.raises(lumivert.TooLargeError):
        lumivert.convert_file(notes, out=out, max_input_bytes=len(NOTES) - 1)
    with pytest.raises(lumivert.BadArgumentError):
        lumivert.convert_file(notes, out=out, charset="no-such-set")
    assert out.read_bytes() == b"old page"
    assert leftovers(tmp_path) == []
    assert lumivert.convert_file(notes, max_input_bytes=len(NOTES))


@pytest.mark.parametrize("make, error", [
    (lambda tmp: (tmp / "missing.txt", None), FileNotFoundError),
    (lambda tmp: (tmp, None), IsADirectoryError),
    (lambda tmp: (tmp / "notes.txt", tmp / "no-folder" / "notes.html"), FileNotFoundError),
    (lambda tmp: (tmp / "notes.txt", "/dev/full"), OSError),
])
def test_files_that_cannot_be_read_or_written_raise_oserror(tmp_path, notes, make, error):
    path, out = make(tmp_path)
    with pytest.raises(error) as raised:
        lumivert.convert_file(path, out=out)
    assert raised.value.errno and str(raised.value)
    assert leftovers(tmp_path) == []
