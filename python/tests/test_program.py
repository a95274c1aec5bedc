"""Pages equal to the program's, byte for byte, in both profiles and in several character sets."""

import shutil
import subprocess

import pytest

import lumivert
from conftest import golden_input

RUSSIAN = (
    "\u041f\u0440\u0438\u0432\u0435\u0442\n\n"
    "\u041c\u0438\u0440 \u0438 \u0434\u0440\u0443\u0433 - 7 & 9\n"
)
LATIN = "Men\u00fa del d\u00eda\n\nSopa, pan y vino \u00bfs\u00ed? caf\u00e9 & t\u00e9\n"

# (case, the document: a golden input or (name, bytes), the program's options, the same as
# keywords)
CASES = [
    ("latin1 menu", golden_input("national_text", "menu.txt"), [], {}),
    ("utf8 menu", golden_input("utf8_text_in_c_locale", "menu.txt"), [], {}),
    ("mixed lines", golden_input("mixed_lines", "notes.txt"), [], {}),
    ("mixed lines modern", golden_input("mixed_lines", "notes.txt"), ["--html5"], {}),
    ("links and image", golden_input("addresses", "links.txt"), ["/s", "/a"],
     {"smart_anchors": True, "address_section": True}),
    ("links and image modern", golden_input("addresses", "links.txt"), ["--html5", "/s"],
     {"smart_anchors": True}),
    ("report", golden_input("report_page", "report.txt"), ["--title=Quarterly & more"],
     {"title": "Quarterly & more"}),
    ("latin modern", golden_input("html5_national", "latin.txt"), ["--html5"], {}),
    ("modern options", golden_input("html5_options", "notes.txt"),
     ["--html5", '--title=Notes & "more"', "--css=site.css", "--css=print.css?v=2&x=1",
      "--lang=de-CH", "/a"],
     {"title": 'Notes & "more"', "css": ["site.css", "print.css?v=2&x=1"], "lang": "de-CH",
      "address_section": True}),
    ("contents", golden_input("html5_toc", "contents.txt"), ["--html5", "--toc", "--no-style"],
     {"toc": True, "no_style": True}),
    ("fragment", golden_input("html5_structure", "guide.txt"), ["--html5", "--fragment"],
     {"fragment": True}),
    ("koi8-r", ("privet.txt", RUSSIAN.encode("koi8_r")), ["--charset=KOI8-R"],
     {"charset": "KOI8-R"}),
    ("koi8-r modern", ("privet.txt", RUSSIAN.encode("koi8_r")), ["--html5", "--charset=KOI8-R"],
     {"charset": "KOI8-R"}),
    ("windows-1251", ("privet.txt", RUSSIAN.encode("cp1251")), ["--charset=windows-1251"],
     {"charset": "windows-1251"}),
    ("cp866", ("privet.txt", RUSSIAN.encode("cp866")), ["--charset=CP866"], {"charset": "CP866"}),
    ("cp850", ("menu.txt", LATIN.encode("cp850")), ["--charset=CP850"], {"charset": "CP850"}),
    ("utf-16", ("menu.txt", LATIN.encode("utf-16")), [], {}),
    ("utf-16 modern", ("menu.txt", LATIN.encode("utf-16")), ["--html5"], {}),
]


def place(document, folder):
    """The document in folder, beside the files of its golden case (its images); its name."""
    folder.mkdir()
    if isinstance(document, tuple):
        name, data = document
        (folder / name).write_bytes(data)
        return name
    shutil.copytree(document.parent, folder, dirs_exist_ok=True)
    return document.name


def program_page(program, args, folder, name):
    """The program's page of folder/name, as a user in a UTF-8 locale gets it there."""
    environment = {"LC_ALL": "C.UTF-8", "SOURCE_DATE_EPOCH": "1767225600", "PATH": "/usr/bin:/bin"}
    run = subprocess.run([program, *args, name, "page.html"], cwd=folder, env=environment,
                         stdout=subprocess.PIPE)
    assert run.returncode == 1, run.stdout  # a completed run
    return (folder / "page.html").read_bytes()


@pytest.mark.parametrize("document, args, options", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_page_equals_the_program_page(program, tmp_path, document, args, options):
    name = place(document, tmp_path / "program")
    expected = program_page(program, args, tmp_path / "program", name)
    folder = tmp_path / "module"
    place(document, folder)
    profile = "html5" if "--html5" in args else "classic"
    options = dict(options, profile=profile, base_folder=folder)
    lumivert.convert_file(folder / name, out=folder / "page.html", **options)
    assert (folder / "page.html").read_bytes() == expected
    page = lumivert.convert_file(folder / name, **options)
    assert page.encode(page.charset, "surrogateescape") == expected
    assert lumivert.convert((folder / name).read_bytes(), name=name, **options) == page


@pytest.mark.parametrize("profile", ["classic", "html5"])
def test_str_equals_the_program_page_of_its_utf8_file(program, tmp_path, profile):
    text = LATIN + RUSSIAN + "\u201cquoted\u201d at www.example.org\n"
    (tmp_path / "text.txt").write_text(text, encoding="utf-8")
    expected = program_page(program, ["--html5"] if profile == "html5" else [], tmp_path,
                            "text.txt")
    assert lumivert.convert(text, profile=profile) == expected.decode("utf-8")
