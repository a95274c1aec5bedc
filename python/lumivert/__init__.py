"""Plain text to HTML pages, as the lumivert program makes them.

    >>> import lumivert
    >>> page = lumivert.convert("Ferry notes\\n\\nThe boats leave at 7 & 9.\\n")
    >>> lumivert.convert_file("notes.txt", out="notes.html")

convert() takes a document as str or bytes and returns its page as str; convert_file() converts
a file and returns the page, or writes its exact bytes to a file. Both take the page's options
as keywords, and raise lumivert.Error (or one of its subclasses) with the library's message when
a document cannot be converted.
"""

import os
import re
import secrets
import stat

from . import _native

__all__ = [
    "convert",
    "convert_file",
    "Error",
    "BadArgumentError",
    "TooLargeError",
    "BadInputError",
    "WriteFailedError",
    "NoMemoryError",
    "SameFileError",
    "page_charset",
    "DEFAULT_MAX_INPUT_BYTES",
]

__version__ = _native.version()

#: The largest input taken when max_input_bytes is not given, in bytes.
DEFAULT_MAX_INPUT_BYTES = _native.default_max_input_bytes

# --- Errors ---


class Error(Exception):
    """A document the library could not convert; str(error) is the library's message and
    error.status its status number."""

    status = None


class BadArgumentError(Error, ValueError):
    """An option the library refuses: an unknown character set, a bad language tag, an option
    of the modern page on a classic one."""

    status = 1


class TooLargeError(Error):
    """The document is longer than max_input_bytes, or than its page takes (the classic page
    8,192 lines, the modern page 1 GiB)."""

    status = 2


class BadInputError(Error):
    """UTF-16 or UTF-32 text that is not valid; with mail=True, a document that is no mail."""

    status = 3


class WriteFailedError(Error):
    """The page could not be collected."""

    status = 4


class NoMemoryError(Error, MemoryError):
    """The library ran out of memory."""

    status = 5


class SameFileError(BadArgumentError):
    """convert_file's out names its input (the same path, a hard link or a symbolic link)."""


_ERRORS = {
    error.status: error
    for error in (BadArgumentError, TooLargeError, BadInputError, WriteFailedError, NoMemoryError)
}


def _raise_status(status, message):
    error = _ERRORS.get(status, Error)(message.decode("utf-8", "replace"))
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


def _path_option(option, value):
    """A file name (str, bytes or os.PathLike) as the bytes the system takes, None as None."""
    if value is None:
        return None
    try:
        value = os.fsencode(value)
    except TypeError:
        raise TypeError(
            f"{option} must be str, bytes, os.PathLike or None, not {type(value).__name__}"
        ) from None
    if b"\0" in value:
        raise ValueError(f"{option} holds a NUL character")
    return value


def _settings(
    *,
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
    """The native settings of convert()'s keyword options, every one given: the defaults are
    those of the public functions' signatures."""
    flags = {
        "html5": html5,
        "smart_anchors": smart_anchors,
        "mail": mail,
        "address_section": address_section,
        "fragment": fragment,
        "no_style": no_style,
        "toc": toc,
    }
    settings = _native.Settings()
    for option, value in flags.items():
        if not isinstance(value, int):
            raise TypeError(f"{option} must be bool, not {type(value).__name__}")
        setattr(settings, option, bool(value))
    settings.title = _text_option("title", title)
    settings.charset = _text_option("charset", charset)
    settings.lang = _text_option("lang", lang)
    settings.name = _path_option("name", name)
    settings.base_folder = _path_option("base_folder", base_folder)
    if css is None:
        css = ()
    if isinstance(css, (str, bytes)):
        raise TypeError("css must be a sequence of style sheet addresses, not one address")
    settings.css = [_text_option("css", address) for address in css]
    settings.max_input_bytes = _input_limit(max_input_bytes)
    return settings


def _input_limit(max_input_bytes):
    """max_input_bytes as the library takes it: None for its default."""
    if max_input_bytes is None:
        return None
    if isinstance(max_input_bytes, bool) or not isinstance(max_input_bytes, int):
        kind = type(max_input_bytes).__name__
        raise TypeError(f"max_input_bytes must be int or None, not {kind}")
    if max_input_bytes < 0:
        raise ValueError("max_input_bytes must not be negative")
    return min(max_input_bytes, 2**64 - 1)


# --- Pages ---

# The classic page names its character set in its head's first META line; a page of code page
# 850 names none.
_DECLARED_CHARSET = re.compile(
    rb'<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=([^"]+)">'
)
_CLASSIC_HEAD_END = b"<TITLE>"


def page_charset(page, html5=True):
    """The Python codec of a page's bytes: UTF-8 for the modern page, else the character set
    the classic page's head declares, code page 850 when it declares none."""
    if html5:
        return "utf-8"
    head_end = page.find(_CLASSIC_HEAD_END)
    declared = _DECLARED_CHARSET.search(page, 0, head_end if head_end >= 0 else 1024)
    return declared.group(1).decode("ascii") if declared else "cp850"


def _convert_bytes(data, settings):
    status, result = _native.convert(data, settings)
    if status != 0:
        _raise_status(status, result)
    return result


def _as_str(page, settings):
    return page.decode(page_charset(page, settings.html5), "surrogateescape")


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
    html5=True,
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
    """Converts a document into its page. text is str or bytes: bytes are taken as they are; a str
    is encoded as UTF-8 (lone surrogates as surrogateescape writes them) and its bytes decide as
    any document's do, so convert(s, html5=False) is the program's page of the same text saved
    as a UTF-8 file.

    The modern page (html5=True) is UTF-8 and is returned decoded. A classic page (html5=False)
    is in the character set its head declares (charset=... in its META line: UTF-8,
    windows-1252, IBM866, KOI8-R or windows-1251; none declared means code page 850): it is
    decoded with that, errors="surrogateescape", so nothing is lost: page.encode(charset,
    "surrogateescape") gives the page's exact bytes (lumivert.page_charset names the codec).

    Options, all keyword-only:
      html5            the modern page (True) or the classic page (False)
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
      max_input_bytes  the longest document taken; None: DEFAULT_MAX_INPUT_BYTES

    Raises TypeError for arguments of the wrong type, BadArgumentError (a ValueError) for
    options the library refuses, TooLargeError for a document too long, BadInputError for
    UTF-16 or UTF-32 that is not valid or, with mail=True, a document that is no mail.
    """
    options = dict(locals())
    del options["text"]
    data = _document_bytes(text)
    settings = _settings(**options)
    return _as_str(_convert_bytes(data, settings), settings)


# --- Files ---


def _read_capped(path, limit):
    """The file's bytes, at most limit + 1 of them: one more than the limit is enough for the
    library to refuse it as too long, and memory never grows past it. A regular file is read in
    one piece of its size."""
    with open(path, "rb") as file:
        piece = os.fstat(file.fileno()).st_size + 1
        pieces = []
        taken = 0
        while taken <= limit:
            chunk = file.read(min(limit + 1 - taken, max(piece, 1 << 20)))
            if not chunk:
                break
            pieces.append(chunk)
            taken += len(chunk)
        return pieces[0] if len(pieces) == 1 else b"".join(pieces)


def _is_same_file(path, out):
    try:
        return os.path.samefile(path, out)
    except OSError:
        return False


def _write_whole(out, page):
    """Writes page to out so that out is never half a page: through a temporary file
    ".NAME.lumivert-XXXXXX" beside it, renamed over it once complete. A symbolic link is
    followed and the file it leads to replaced; an existing file keeps its permissions, a new
    one gets 0666 less the umask. A FIFO or a device is written directly."""
    target = os.path.realpath(os.fsencode(out))
    try:
        info = os.stat(target)
    except FileNotFoundError:
        info = None
    if info is not None and not stat.S_ISREG(info.st_mode):
        with open(target, "wb") as file:
            file.write(page)
        return
    folder, base = os.path.split(target)
    # The page's name stays in the temporary one while both fit in a folder entry.
    prefix = b"." + base if len(base) <= 200 else b""
    for _ in range(100):
        temporary = os.path.join(folder, prefix + b".lumivert-" + secrets.token_hex(3).encode())
        try:
            fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
            break
        except FileExistsError:
            continue
    else:
        raise FileExistsError(f"no free temporary name beside {os.fsdecode(target)}")
    try:
        if info is not None:
            os.chmod(fd, stat.S_IMODE(info.st_mode))
        with open(fd, "wb") as file:
            file.write(page)
        os.replace(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def convert_file(
    path,
    out=None,
    *,
    html5=True,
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
    is returned as str, decoded as convert() decodes it. With out (str, bytes or os.PathLike)
    the page's exact bytes are written there and None is returned: through a temporary file in
    the same folder, renamed over out once the page is whole, so a failure never leaves half a
    page and an existing out keeps its permissions; out that is a symbolic link has the file it
    leads to replaced. out naming the input itself (same path, hard link or symbolic link)
    raises SameFileError (a ValueError) before anything is read or written.

    Unlike the program, an input named *.html is converted: no page name is derived from it,
    so it can be written over itself only through out, which is refused as above.

    Raises OSError when the file cannot be read or the page written, and convert()'s errors.
    """
    options = dict(locals())
    del options["path"], options["out"]
    if out is not None and _is_same_file(path, out):
        raise SameFileError(f"output file {os.fsdecode(out)} is the input file")
    if name is None:
        options["name"] = os.path.basename(os.fsencode(path))
    settings = _settings(**options)
    limit = settings.max_input_bytes
    page = _convert_bytes(_read_capped(path, DEFAULT_MAX_INPUT_BYTES if limit is None else limit),
                          settings)
    if out is None:
        return _as_str(page, settings)
    _write_whole(out, page)
    return None
