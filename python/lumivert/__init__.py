"""Plain text to HTML pages, as the lumivert program makes them.

    >>> import lumivert
    >>> page = lumivert.convert("Ferry notes\\n\\nThe boats leave at 7 & 9.\\n")
    >>> lumivert.convert_file("notes.txt", out="notes.html", profile="html5")

convert() takes a document as str or bytes and returns its page; convert_file() converts a file
and returns the page, or writes its exact bytes to a file. A page is a str that also tells the
character set of its bytes and its title (lumivert.Page). Both take the page's options as
keywords, and raise lumivert.Error (or one of its subclasses) with the library's message when a
document cannot be converted. page_name() and has_html_extension() name pages as the program
does. All of it is the C library's (lumivert(3)); this module only maps Python's types onto it.
"""

import os
import warnings

from . import _native

__all__ = [
    "convert",
    "convert_file",
    "check_options",
    "page_name",
    "has_html_extension",
    "Page",
    "Error",
    "BadArgumentError",
    "TooLargeError",
    "BadInputError",
    "WriteFailedError",
    "NoMemoryError",
    "SameFileError",
    "HtmlInputError",
    "PROFILES",
    "DEFAULT_MAX_INPUT_BYTES",
]

__version__ = _native.version()

#: The largest input taken when max_input_bytes is not given, in bytes.
DEFAULT_MAX_INPUT_BYTES = _native.default_max_input_bytes

#: The pages there are: the classic page (the default, as in the C library and the program) and
#: the modern page (the program's --html5).
PROFILES = {"classic": _native.CLASSIC, "html5": _native.HTML5}

# --- Errors ---


class Error(Exception):
    """A document the library could not convert; str(error) is the library's message and
    error.status its status number."""

    status = None


class BadArgumentError(Error, ValueError):
    """An option the library refuses: an unknown profile or character set, a bad language tag,
    an option of the modern page on a classic one."""

    status = 1


class TooLargeError(Error):
    """The document is longer than max_input_bytes, or than its page takes (the classic page
    8,192 lines, the modern page 1 GiB)."""

    status = 2


class BadInputError(Error):
    """With the classic profile, UTF-16 or UTF-32 text that is not valid (the modern page shows
    U+FFFD for it, as the program's does); with mail=True, a document that is no mail; for
    convert_file, an input that is a FIFO, socket or device."""

    status = 3


class WriteFailedError(Error):
    """The page could not be collected."""

    status = 4


class NoMemoryError(Error, MemoryError):
    """The library ran out of memory."""

    status = 5


class SameFileError(BadArgumentError):
    """convert_file's out names its input (the same path, a hard link or a symbolic link)."""

    status = 7


class HtmlInputError(BadArgumentError):
    """convert_file's input is named as a page ("x.html", "x.HTML5"): the program never
    converts such a file, so that no page is written over its own input."""

    status = 8


# The library's status for a file that could not be read or written; raised as OSError.
_FILE_ERROR = 6

_ERRORS = {
    error.status: error
    for error in (BadArgumentError, TooLargeError, BadInputError, WriteFailedError, NoMemoryError,
                  SameFileError, HtmlInputError)
}


def _raise_status(status, message, error_number=0):
    message = (message or b"").decode("utf-8", "surrogateescape")
    if status == _FILE_ERROR:
        raise OSError(error_number, message)
    error = _ERRORS.get(status, Error)(message)
    error.status = status
    raise error


# --- Options ---


def _text_option(option, value):
    """A str option as UTF-8, bytes as given, None as None."""
    if value is None:
        return None
    if isinstance(value, str):
        value = value.encode("utf-8", "surrogateescape")
    elif not isinstance(value, bytes):
        raise TypeError(f"{option} must be str, bytes or None, not {type(value).__name__}")
    if b"\0" in value:
        raise ValueError(f"{option} holds a NUL character")
    return value


def _path(option, value):
    """A file name (str, bytes or os.PathLike) as the bytes the system takes."""
    try:
        value = os.fsencode(value)
    except TypeError:
        raise TypeError(
            f"{option} must be str, bytes or os.PathLike, not {type(value).__name__}"
        ) from None
    if b"\0" in value:
        raise ValueError(f"{option} holds a NUL character")
    return value


def _flag(option, value):
    if not isinstance(value, int):
        raise TypeError(f"{option} must be bool, not {type(value).__name__}")
    return bool(value)


def _profile(profile, html5):
    """The library's profile number for profile=, or for the older html5= (with a warning)."""
    if html5 is not None:
        _flag("html5", html5)
        if profile != "classic":
            raise TypeError("give profile= alone: html5= is its older spelling")
        warnings.warn('html5= is deprecated: use profile="html5" or profile="classic"',
                      DeprecationWarning, stacklevel=4)
        profile = "html5" if html5 else "classic"
    if not isinstance(profile, str):
        raise TypeError(f"profile must be str, not {type(profile).__name__}")
    if profile not in PROFILES:
        raise BadArgumentError(f'profile must be "classic" or "html5", not {profile!r}')
    return PROFILES[profile]


def _input_limit(max_input_bytes):
    """max_input_bytes as the library takes it: None for its default, 0 for no limit."""
    if max_input_bytes is None:
        return DEFAULT_MAX_INPUT_BYTES
    if isinstance(max_input_bytes, bool) or not isinstance(max_input_bytes, int):
        kind = type(max_input_bytes).__name__
        raise TypeError(f"max_input_bytes must be int or None, not {kind}")
    if max_input_bytes < 0:
        raise ValueError("max_input_bytes must not be negative")
    return min(max_input_bytes, 2**64 - 1)


def _options(
    *,
    profile,
    html5,
    title,
    charset,
    smart_anchors,
    mail,
    address_section,
    name,
    css,
    lang,
    fragment,
    no_style,
    toc,
    base_folder,
    max_input_bytes,
):
    """The library's options (lumivert_options, field for field) of the public functions'
    keywords, every one given: the defaults are those of their signatures."""
    options = _native.Options()
    options.profile = _profile(profile, html5)
    options.charset = _text_option("charset", charset)
    options.smart_anchors = _flag("smart_anchors", smart_anchors)
    options.mail = _flag("mail", mail)
    options.address_section = _flag("address_section", address_section)
    options.title = _text_option("title", title)
    options.name = None if name is None else _path("name", name)
    if css is None:
        css = ()
    if isinstance(css, (str, bytes)):
        raise TypeError("css must be a sequence of style sheet addresses, not one address")
    options.css = [_text_option("css", address) for address in css]
    options.lang = _text_option("lang", lang)
    options.fragment = _flag("fragment", fragment)
    options.no_style = _flag("no_style", no_style)
    options.toc = _flag("toc", toc)
    options.base_folder = None if base_folder is None else _path("base_folder", base_folder)
    options.max_input_bytes = _input_limit(max_input_bytes)
    return options


def check_options(
    *,
    profile="classic",
    html5=None,
    title=None,
    charset=None,
    smart_anchors=False,
    mail=False,
    address_section=False,
    name=None,
    css=(),
    lang=None,
    fragment=False,
    no_style=False,
    toc=False,
    base_folder=None,
    max_input_bytes=None,
):
    """Checks convert()'s keyword options as a conversion does, converting nothing: returns
    None, or raises what convert() raises for them (TypeError, ValueError, BadArgumentError)."""
    status, message = _native.check_options(_options(**locals()))
    if status != 0:
        _raise_status(status, message)


# --- Pages ---


class Page(str):
    """A page as str, decoded from its bytes with the character set it declares.

    charset names that character set as a Python codec: "UTF-8" for every modern page;
    "windows-1252", "IBM866", "KOI8-R", "windows-1251" or "UTF-8" as the classic page's head
    declares it, or "IBM850" for a classic page of code page 850, whose head names none. Bytes
    the character set has no character for are kept as surrogateescape keeps them, so
    page.encode(page.charset, "surrogateescape") is the page's exact bytes. title is the page's
    title as text.
    """

    charset = "UTF-8"
    title = ""


def _page(status, page, message, error_number, charset, title):
    if status != 0:
        _raise_status(status, message, error_number)
    if page is None:
        return None
    text = Page(page, charset, "surrogateescape")  # decoded once, into the Page itself
    text.charset = charset
    text.title = title.decode(charset, "surrogateescape")
    return text


def _document_bytes(text):
    if isinstance(text, str):
        return text.encode("utf-8", "surrogateescape")
    if isinstance(text, bytes):
        return text
    if isinstance(text, (bytearray, memoryview)):
        return bytes(text)  # a copy: another thread could change it while the library reads
    raise TypeError(f"text must be str or bytes, not {type(text).__name__}")


def convert(
    text,
    *,
    profile="classic",
    html5=None,
    title=None,
    charset=None,
    smart_anchors=False,
    mail=False,
    address_section=False,
    name=None,
    css=(),
    lang=None,
    fragment=False,
    no_style=False,
    toc=False,
    base_folder=None,
    max_input_bytes=None,
):
    """Converts a document into its page, a Page (a str). text is str or bytes: bytes are taken
    as they are; a str is encoded as UTF-8 (lone surrogates as surrogateescape writes them) and
    its bytes decide as any document's do, so convert(s) is the program's page of the same text
    saved as a UTF-8 file.

    The modern page is UTF-8. A classic page is in the character set its head declares, and is
    decoded with that (page.charset), errors="surrogateescape", so nothing is lost:
    page.encode(page.charset, "surrogateescape") gives the page's exact bytes.

    Options, all keyword-only:
      profile          "classic" (the default) or "html5", the modern page
      html5            deprecated: html5=True is profile="html5", html5=False profile="classic"
      title            the page's title; None: the document's title line, else name
      charset          the document's character set ("UTF-8", "latin1", "CP850", "KOI8-R",
                       "windows-1251", ...); None: its bytes decide
      smart_anchors    a line's first address links the rest of the line
      mail             the document is one mail
      address_section  a closing address section
      name             the document's file name: the modern page's title of last resort
      css              style sheet addresses linked in order (modern page only)
      lang             the page's language tag, "en", "pt-BR"; None: guessed (modern page only)
      fragment         the body's content alone, no head or frame (modern page only)
      no_style         no built-in style sheet (modern page only)
      toc              a table of contents after the first heading (modern page only)
      base_folder      the folder where images are probed for their sizes and lumivert.ini is
                       read, never through a symbolic link; None: no file is read and every
                       image counts as missing
      max_input_bytes  the longest document taken; None: DEFAULT_MAX_INPUT_BYTES; 0: no limit
                       but the page's own

    Raises TypeError for arguments of the wrong type, BadArgumentError (a ValueError) for
    options the library refuses, TooLargeError for a document too long, BadInputError for
    UTF-16 or UTF-32 that is not valid on the classic page (the modern page shows U+FFFD for
    it) or, with mail=True, a document that is no mail.
    """
    options = dict(locals())
    del options["text"]
    data = _document_bytes(text)
    return _page(*_native.convert(data, _options(**options)))


def convert_file(
    path,
    out=None,
    *,
    profile="classic",
    html5=None,
    title=None,
    charset=None,
    smart_anchors=False,
    mail=False,
    address_section=False,
    name=None,
    css=(),
    lang=None,
    fragment=False,
    no_style=False,
    toc=False,
    base_folder=None,
    max_input_bytes=None,
):
    """Converts the file at path (str, bytes or os.PathLike), with convert()'s keyword options;
    the file's name is the document's name unless name= gives another. With out=None the page
    is returned, a Page as convert() returns it. With out (str, bytes or os.PathLike) the page's
    exact bytes are written there and None is returned: through a temporary file in the same
    folder, renamed over out once the page is whole, so a failure never leaves half a page and
    an existing out keeps its permissions; out that is a symbolic link is refused (OSError,
    ELOOP) and left as it is, and a FIFO or device is written directly. page_name(path) is the
    name the program gives the page.

    A link named as path is resolved once and the file it leads to read, never through a link
    put at its name meanwhile; only a regular file is read: a folder raises IsADirectoryError,
    a FIFO, socket or device BadInputError, and none is waited for.

    As the program does, an input named as a page (has_html_extension) is refused with
    HtmlInputError, and out naming the input itself (the same path, a hard link or a symbolic
    link) with SameFileError, both ValueErrors, before anything is written.

    Raises OSError when the file cannot be read or the page written, and convert()'s errors.
    """
    options = dict(locals())
    del options["path"], options["out"]
    path = _path("path", path)
    out = None if out is None else _path("out", out)
    return _page(*_native.convert_file(path, out, _options(**options)))


# --- Names ---


def page_name(input_name):
    """The program's name for the page of input_name, of the type given (str or bytes):
    "a/x.txt" -> "a/x.html", "README" -> "README.html", "d.v2/notes" -> "d.v2/notes.html"."""
    name = _native.page_name(_path("input_name", input_name))
    return name if isinstance(os.fspath(input_name), bytes) else os.fsdecode(name)


def has_html_extension(name):
    """True for names the program takes for pages and never converts: "x.html", "x.HTML",
    "x.html5"; not "x.htm" nor "x.html.txt"."""
    return _native.has_html_extension(_path("name", name))
