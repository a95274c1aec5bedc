"""convert(): documents as str and bytes, the page's character set, options and errors."""

import warnings

import pytest

import lumivert

NOTES = "Ferry notes\n\nThe boats leave at 7 & 9 when the weather is \"fair\".\n"
RUSSIAN = (
    "\u041f\u0440\u0438\u0432\u0435\u0442\n\n"
    "\u041c\u0438\u0440 \u0438 \u0434\u0440\u0443\u0433\n"
)


@pytest.mark.parametrize("profile", ["html5", "classic"])
def test_str_is_its_utf8_bytes(profile):
    text = NOTES + "Caf\u00e9 cr\u00e8me, \u201cquoted\u201d, \u0436\n"
    page = lumivert.convert(text, profile=profile)
    assert page == lumivert.convert(text.encode("utf-8"), profile=profile)
    assert "Caf\u00e9" in page or "Caf&eacute;" in page
    assert isinstance(lumivert.convert(bytearray(text.encode()), profile=profile), str)


def test_the_classic_page_is_the_default_and_html5_its_old_spelling():
    classic = lumivert.convert(NOTES)
    assert classic == lumivert.convert(NOTES, profile="classic")
    assert not classic.startswith("<!DOCTYPE html>")
    modern = lumivert.convert(NOTES, profile="html5")
    assert modern.startswith("<!DOCTYPE html>")
    for html5, page in ((True, modern), (False, classic)):
        with pytest.warns(DeprecationWarning, match="profile="):
            assert lumivert.convert(NOTES, html5=html5) == page
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        lumivert.convert(NOTES, profile="html5")
    with pytest.raises(TypeError):
        lumivert.convert(NOTES, profile="html5", html5=True)


# Documents in other character sets: the classic page keeps their bytes and declares their
# character set, and is decoded with it; the modern page is UTF-8.
CHARSET_CASES = [
    # (document, options, the classic page's character set, a text both pages show, the title)
    ("Caf\u00e9 au lait\n\nR\u00e9sum\u00e9 \u201cfair\u201d\n".encode("cp1252"), {},
     "windows-1252", "\u201cfair\u201d", "Caf\u00e9 au lait"),
    (RUSSIAN.encode("koi8_r"), {"charset": "KOI8-R"}, "KOI8-R", "\u041c\u0438\u0440",
     "\u041f\u0440\u0438\u0432\u0435\u0442"),
    (RUSSIAN.encode("cp1251"), {"charset": "windows-1251"}, "windows-1251",
     "\u041c\u0438\u0440", "\u041f\u0440\u0438\u0432\u0435\u0442"),
    (RUSSIAN.encode("cp866"), {"charset": "CP866"}, "IBM866", "\u041c\u0438\u0440",
     "\u041f\u0440\u0438\u0432\u0435\u0442"),
    ("Men\u00fa del d\u00eda\n\nSopa \u2502 pan\n".encode("cp850"), {"charset": "CP850"},
     "IBM850", "Sopa \u2502 pan", "Men\u00fa del d\u00eda"),
    ("Notes\n\n\u00c5ngstr\u00f6m \u2014 \u00e9t\u00e9\n".encode("utf-16"), {}, "UTF-8",
     "\u00c5ngstr\u00f6m \u2014", "Notes"),
]


@pytest.mark.parametrize("document, options, charset, shown, title", CHARSET_CASES)
def test_classic_page_decoded_with_the_character_set_it_declares(document, options, charset,
                                                                 shown, title):
    page = lumivert.convert(document, **options)
    assert isinstance(page, lumivert.Page)
    assert (page.charset, page.title) == (charset, title)
    raw = page.encode(charset, "surrogateescape")
    assert (b"charset=" + charset.encode() in raw) == (charset != "IBM850")
    assert shown in page
    modern = lumivert.convert(document, profile="html5", **options)
    assert (modern.charset, modern.title) == ("UTF-8", title)
    assert shown in modern


def test_classic_page_keeps_bytes_no_character_set_has():
    # 0x81 and 0x8D are no windows-1252 characters: the str still holds them, as surrogates.
    document = b"Notes\n\nodd \x81 and \x8d bytes, \x93quoted\x94\n"
    page = lumivert.convert(document)
    assert "\udc81" in page and "\udc8d" in page
    assert page.encode(page.charset, "surrogateescape").count(b"\x81") == 1
    assert "\u201cquoted\u201d" in page


BAD_ARGUMENTS = [
    # (text, options, exception)
    (5, {}, TypeError),
    (None, {}, TypeError),
    (NOTES, {"css": "site.css"}, TypeError),
    (NOTES, {"css": [5]}, TypeError),
    (NOTES, {"html5": "yes"}, TypeError),
    (NOTES, {"profile": 1}, TypeError),
    (NOTES, {"profile": "modern"}, lumivert.BadArgumentError),
    (NOTES, {"toc": None}, TypeError),
    (NOTES, {"title": 3}, TypeError),
    (NOTES, {"base_folder": 3}, TypeError),
    (NOTES, {"max_input_bytes": "10"}, TypeError),
    (NOTES, {"max_input_bytes": True}, TypeError),
    (NOTES, {"colour": "red"}, TypeError),
    (NOTES, {"max_input_bytes": -1}, ValueError),
    (NOTES, {"title": "a\0b"}, ValueError),
    (NOTES, {"charset": "EBCDIC-500"}, lumivert.BadArgumentError),
    (NOTES, {"profile": "html5", "lang": "en_US"}, lumivert.BadArgumentError),
    (NOTES, {"toc": True}, lumivert.BadArgumentError),
    (NOTES, {"css": ["site.css"]}, lumivert.BadArgumentError),
    (NOTES, {"lang": "de"}, lumivert.BadArgumentError),
    (NOTES, {"fragment": True}, lumivert.BadArgumentError),
]


@pytest.mark.parametrize("text, options, error", BAD_ARGUMENTS)
def test_bad_arguments(text, options, error):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        with pytest.raises(error) as raised:
            lumivert.convert(text, **options)
        if issubclass(error, lumivert.Error):
            assert isinstance(raised.value, ValueError)
            assert raised.value.status == 1
            assert str(raised.value)
        # The same options, checked alone, are refused alike.
        if text is NOTES:
            with pytest.raises(error):
                lumivert.check_options(**options)
    assert lumivert.check_options(profile="html5", lang="pt-BR", toc=True) is None


def test_options_are_keywords_only():
    with pytest.raises(TypeError):
        lumivert.convert(NOTES, True)


# Documents the library refuses, with the status of each.
REFUSED = [
    ("longer than max_input_bytes", b"x" * 11, {"max_input_bytes": 10}, lumivert.TooLargeError),
    ("classic page past 8192 lines", b"line\n" * 8193, {}, lumivert.TooLargeError),
    ("odd UTF-16", b"\xff\xfeN\x00o\x00\n", {}, lumivert.BadInputError),
    ("lone UTF-16 surrogate", b"\xff\xfe\x00\xd8a\x00", {}, lumivert.BadInputError),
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


@pytest.mark.parametrize("document", [b"\xff\xfeN\x00o\x00\n", b"\xff\xfe\x00\xd8a\x00"])
def test_the_modern_page_shows_invalid_utf16_as_replacement_characters(document):
    page = lumivert.convert(document, profile="html5")
    assert "\ufffd" in page


def test_limits_are_inclusive():
    assert lumivert.convert(b"x" * 10, max_input_bytes=10)
    assert lumivert.convert(b"line\n" * 8192)
    assert lumivert.convert(b"") and lumivert.convert("", profile="html5")


def test_options_reach_the_page():
    page = lumivert.convert(
        "notes without a title line, as they come\n",
        title="Harbour & hours",
        css=["site.css", "print.css?v=2&x=1"],
        lang="de-CH",
        toc=False,
        profile="html5",
    )
    assert "<title>Harbour &amp; hours</title>" in page
    assert page.index("site.css") < page.index("print.css?v=2&amp;x=1")
    assert '<html lang="de-CH">' in page
    assert "<style>" not in page
    fragment = lumivert.convert(NOTES, fragment=True, profile="html5")
    assert "<html" not in fragment and "<head>" not in fragment and "&amp;" in fragment
    assert "<style>" not in lumivert.convert(NOTES, no_style=True, profile="html5")


@pytest.mark.parametrize("name, title", [(None, "Untitled"), ("harbour.txt", "harbour.txt"),
                                         (b"caf\xc3\xa9.txt", "caf\u00e9.txt")])
def test_name_is_the_modern_title_of_last_resort(name, title):
    page = lumivert.convert("   \n", name=name, profile="html5")
    assert f"<title>{title}</title>" in page
    assert page.title == title


def test_fifty_megabytes():
    line = "The boats leave at 7 & 9, see www.harbourferry.example.org for the timetable.\n"
    paragraph = line * 8 + "\n"
    document = "Ferry notes\n\n" + paragraph * (50_000_000 // len(paragraph)) + "The end.\n"
    assert len(document) >= 50_000_000
    page = lumivert.convert(document, profile="html5")
    assert page.startswith("<!DOCTYPE html>") and page.endswith("</html>\n")
    assert page.count("7 &amp; 9") == document.count("7 & 9")
    assert "<p>The end.</p>" in page


def test_default_limit():
    assert lumivert.DEFAULT_MAX_INPUT_BYTES == 64 << 20
    with pytest.raises(lumivert.TooLargeError):
        lumivert.convert(bytes(lumivert.DEFAULT_MAX_INPUT_BYTES + 1))
