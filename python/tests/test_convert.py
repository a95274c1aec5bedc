"""convert(): documents as str and bytes, the page's character set, options and errors."""

import pytest

import lumivert

NOTES = "Ferry notes\n\nThe boats leave at 7 & 9 when the weather is \"fair\".\n"
RUSSIAN = (
    "\u041f\u0440\u0438\u0432\u0435\u0442\n\n"
    "\u041c\u0438\u0440 \u0438 \u0434\u0440\u0443\u0433\n"
)


@pytest.mark.parametrize("html5", [True, False])
def test_str_is_its_utf8_bytes(html5):
    text = NOTES + "Caf\u00e9 cr\u00e8me, \u201cquoted\u201d, \u0436\n"
    page = lumivert.convert(text, html5=html5)
    assert page == lumivert.convert(text.encode("utf-8"), html5=html5)
    assert "Caf\u00e9" in page or "Caf&eacute;" in page
    assert isinstance(lumivert.convert(bytearray(text.encode()), html5=html5), str)


# Documents in other character sets: the classic page keeps their bytes and declares their
# character set, and is decoded with it; the modern page is UTF-8.
CHARSET_CASES = [
    # (document, options, the classic page's declared character set, a text both pages show)
    ("Caf\u00e9 au lait\n\nR\u00e9sum\u00e9 \u201cfair\u201d\n".encode("cp1252"), {},
     "windows-1252", "\u201cfair\u201d"),
    (RUSSIAN.encode("koi8_r"), {"charset": "KOI8-R"}, "KOI8-R", "\u041c\u0438\u0440"),
    (RUSSIAN.encode("cp1251"), {"charset": "windows-1251"}, "windows-1251", "\u041c\u0438\u0440"),
    (RUSSIAN.encode("cp866"), {"charset": "CP866"}, "IBM866", "\u041c\u0438\u0440"),
    ("Men\u00fa del d\u00eda\n\nSopa \u2502 pan\n".encode("cp850"), {"charset": "CP850"},
     "cp850", "Sopa \u2502 pan"),
    ("Notes\n\n\u00c5ngstr\u00f6m \u2014 \u00e9t\u00e9\n".encode("utf-16"), {}, "UTF-8",
     "\u00c5ngstr\u00f6m \u2014"),
]


@pytest.mark.parametrize("document, options, declared, shown", CHARSET_CASES)
def test_classic_page_decoded_with_the_character_set_it_declares(document, options, declared,
                                                                 shown):
    page = lumivert.convert(document, html5=False, **options)
    assert lumivert.page_charset(page.encode(declared), html5=False) == declared
    assert shown in page
    assert shown in lumivert.convert(document, **options)


def test_classic_page_keeps_bytes_no_character_set_has():
    # 0x81 and 0x8D are no windows-1252 characters: the str still holds them, as surrogates.
    document = b"Notes\n\nodd \x81 and \x8d bytes, \x93quoted\x94\n"
    page = lumivert.convert(document, html5=False)
    assert "\udc81" in page and "\udc8d" in page
    assert "\u201cquoted\u201d" in page


BAD_ARGUMENTS = [
    # (text, options, exception)
    (5, {}, TypeError),
    (None, {}, TypeError),
    (NOTES, {"css": "site.css"}, TypeError),
    (NOTES, {"css": [5]}, TypeError),
    (NOTES, {"html5": "yes"}, TypeError),
    (NOTES, {"toc": None}, TypeError),
    (NOTES, {"title": 3}, TypeError),
    (NOTES, {"base_folder": 3}, TypeError),
    (NOTES, {"max_input_bytes": "10"}, TypeError),
    (NOTES, {"max_input_bytes": True}, TypeError),
    (NOTES, {"colour": "red"}, TypeError),
    (NOTES, {"max_input_bytes": -1}, ValueError),
    (NOTES, {"title": "a\0b"}, ValueError),
    (NOTES, {"charset": "EBCDIC-500"}, lumivert.BadArgumentError),
    (NOTES, {"lang": "en_US"}, lumivert.BadArgumentError),
    (NOTES, {"html5": False, "toc": True}, lumivert.BadArgumentError),
    (NOTES, {"html5": False, "css": ["site.css"]}, lumivert.BadArgumentError),
    (NOTES, {"html5": False, "lang": "de"}, lumivert.BadArgumentError),
    (NOTES, {"html5": False, "fragment": True}, lumivert.BadArgumentError),
]


@pytest.mark.parametrize("text, options, error", BAD_ARGUMENTS)
def test_bad_arguments(text, options, error):
    with pytest.raises(error) as raised:
        lumivert.convert(text, **options)
    if issubclass(error, lumivert.Error):
        assert isinstance(raised.value, ValueError)
        assert raised.value.status == 1
        assert str(raised.value)


def test_options_are_keywords_only():
    with pytest.raises(TypeError):
        lumivert.convert(NOTES, True)


# Documents the library refuses, with the status of each.
REFUSED = [
    ("longer than max_input_bytes", b"x" * 11, {"max_input_bytes": 10}, lumivert.TooLargeError),
    ("classic page past 8192 lines", b"line\n" * 8193, {"html5": False}, lumivert.TooLargeError),
    ("odd UTF-16", b"\xff\xfeN\x00o\x00\n", {"html5": False}, lumivert.BadInputError),
    ("lone UTF-16 surrogate", b"\xff\xfe\x00\xd8a\x00", {"html5": False}, lumivert.BadInputError),
    ("no mail", b"Just notes\n\nNo header here.\n", {"mail": True}, lumivert.BadInputError),
]


@pytest.mark.parametrize("document, options, error", [case[1:] for case in REFUSED],
                         ids=[case[0] for case in REFUSED])
def test_refused_documents_raise_with_the_library_message(document, options, error):
    with pytest.raises(error) as raised:
        lumivert.convert(document, **options)
    assert isinstance(raised.value, lumivert.Error)
    assert not isinstance(raised.value, ValueError)
    assert str(raised.value)


def test_limits_are_inclusive():
    assert lumivert.convert(b"x" * 10, max_input_bytes=10)
    assert lumivert.convert(b"line\n" * 8192, html5=False)
    assert lumivert.convert(b"", html5=False) and lumivert.convert("")


def test_options_reach_the_page():
    page = lumivert.convert(
        "notes without a title line, as they come\n",
        title="Harbour & hours",
        css=["site.css", "print.css?v=2&x=1"],
        lang="de-CH",
        toc=False,
    )
    assert "<title>Harbour &amp; hours</title>" in page
    assert page.index("site.css") < page.index("print.css?v=2&amp;x=1")
    assert '<html lang="de-CH">' in page
    assert "<style>" not in page
    fragment = lumivert.convert(NOTES, fragment=True)
    assert "<html" not in fragment and "<head>" not in fragment and "&amp;" in fragment
    assert "<style>" not in lumivert.convert(NOTES, no_style=True)


@pytest.mark.parametrize("name, title", [(None, "Untitled"), ("harbour.txt", "harbour.txt"),
                                         (b"caf\xc3\xa9.txt", "caf\u00e9.txt")])
def test_name_is_the_modern_title_of_last_resort(name, title):
    page = lumivert.convert("   \n", name=name)
    assert f"<title>{title}</title>" in page


def test_fifty_megabytes():
    line = "The boats leave at 7 & 9, see www.harbourferry.example.org for the timetable.\n"
    paragraph = line * 8 + "\n"
    document = "Ferry notes\n\n" + paragraph * (50_000_000 // len(paragraph)) + "The end.\n"
    assert len(document) >= 50_000_000
    page = lumivert.convert(document)
    assert page.startswith("<!DOCTYPE html>") and page.endswith("</html>\n")
    assert page.count("7 &amp; 9") == document.count("7 & 9")
    assert "<p>The end.</p>" in page


def test_default_limit():
    assert lumivert.DEFAULT_MAX_INPUT_BYTES == 64 << 20
    with pytest.raises(lumivert.TooLargeError):
        lumivert.convert(bytes(lumivert.DEFAULT_MAX_INPUT_BYTES + 1))
