"""Folder trees and lists of documents converted on a Dask cluster.

    import distributed, lumivert.dask
    client = distributed.Client("scheduler-host:8786")
    report = lumivert.dask.convert_tree(["docs"], "site", client=client, profile="html5",
                                        toc=True)
    print(report.converted, report.failed)

The pages land where ``lumivert --output-dir=site --include='*.txt' docs`` puts them, each page
byte for byte the program's. The inputs are walked here, where convert_tree is called; the workers
read the inputs and write the pages by the same names, so every worker must see both trees at the
same paths (a shared or synchronised file system).

Which files a walked folder gives, as in the program's batch form: its regular files whose name
matches an include glob (fnmatch, default "*.txt"; "*" also matches a leading dot, so hidden
files count, and hidden folders are walked), less those that are not text (by their first 8 KiB,
as the program tells them: listed in the report's skipped); symbolic links found while walking
are never followed, to files or to folders, and are listed in skipped; the output folder is
never walked, should it lie in a tree; a name given as an input is resolved once, when it is a
link, and a file given by name is an input whatever its name. Names whose extension begins with
"html" ("x.html", "x.HTML5") are refused, as the program refuses them. Pages are named by the
library (lumivert.page_name) and made by it from the input's bytes (lumivert.convert); the walk
is this module's own, kept to the program's by hand.

The trees may be shared with others who can write to them. The walk notes each input's file
(device and inode), and a worker reads an input only when the name still leads to that very
regular file, opened without following a link at its name or waiting on a FIFO. Below the output
folder (itself followed when a link), folders are made and entered without following a link, and
a page is written to a temporary file renamed over its name, never through what stands there. A
link at a page's or a folder's name is left as it is and the input fails; so does a file at a
page's name that is not a page lumivert made (its head names lumivert as the generator), unless
force is given: a --fragment page names nothing, so remaking fragments over themselves needs
force too.

Where this differs from the program: the program's walk takes the documents of real trees without
--include (README, NEWS, copyright...), and skips the HTML pages a glob takes, where this module
takes "*.txt" and refuses such pages; the program names a page after its input's whole name when
two inputs would meet, and puts each of several named folders' pages below a folder of its own,
where this module names every page as a single-file run does, in the output folder itself; the
walk is done before any conversion starts (the program's walk and its workers run at once), so
the names of the whole tree are held in memory; a failure is returned in the report instead of
printed; there is no --update; and each page is made with base_folder set to the page's own
folder (unless base_folder is given), so images are probed beside the page as the program probes
them, and lumivert.ini is read from there, where the program reads it from its current folder and
its own folder. A document whose bytes decide its character set is read as the program reads it
in a UTF-8 locale (LC_ALL=C.UTF-8), and the pages' dates are the workers' (SOURCE_DATE_EPOCH in
their environment fixes them).
"""

from __future__ import annotations

import argparse
import ctypes
import dataclasses
import errno
import os
import secrets
import stat
import sys
import typing
from collections.abc import Iterable, Sequence

import lumivert
from lumivert import has_html_extension, page_name

DEFAULT_INCLUDE = ("*.txt",)

# Documents per task, when not given: about TASKS_PER_WORKER tasks for each worker thread, so a
# worker that draws larger documents is helped out by the others, and no more, as each task
# costs the scheduler and the worker a millisecond or more; but never fewer than
# MIN_PARTITION_SIZE documents a task, nor more than MAX_PARTITION_SIZE, which keeps a task's
# failures and the work lost with a worker small.
TASKS_PER_WORKER = 4
MIN_PARTITION_SIZE = 32
MAX_PARTITION_SIZE = 1000

OPEN_INPUT_ERROR = "ERROR in opening input file "

# How a note in the report's skipped list reads for a link met while walking.
LINK_NOT_FOLLOWED = "a symbolic link: not followed"


@dataclasses.dataclass
class Report:
    """What a run did: pages written, the inputs that gave none with the reason, and the inputs
    passed over with why (links met while walking, files that are not text)."""

    converted: int = 0
    failed: list[tuple[str, str]] = dataclasses.field(default_factory=list)
    skipped: list[tuple[str, str]] = dataclasses.field(default_factory=list)


class Job(typing.NamedTuple):
    """One input and its page: the input's name as given or walked, the page's path (the output
    folder's and relative, the page's path below it), the path its bytes are read from (a
    named link resolved once) and the file found there by the walk, (st_dev, st_ino), or None
    when there was none."""

    source: str
    page: str
    relative: str
    path: str
    identity: tuple[int, int] | None


# --- Names, as the batch form makes them ---

_libc = ctypes.CDLL(None, use_errno=True)
_libc.fnmatch.argtypes = (ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int)
_libc.fnmatch.restype = ctypes.c_int


def _matches(glob: str, name: str) -> bool:
    # The C library's fnmatch, as the program calls it: Python's fnmatch knows no backslash
    # escapes and no "[[:alpha:]]" classes.
    return _libc.fnmatch(os.fsencode(glob), os.fsencode(name), 0) == 0


def _joined(folder: str, name: str) -> str:
    return folder + name if not folder or folder.endswith("/") else folder + "/" + name


def _identity(info: os.stat_result) -> tuple[int, int]:
    return info.st_dev, info.st_ino


_FOLDER_FLAGS = os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC


class _Walk:
    """A walk's findings: the jobs, the folders it could not read, the links it passed over."""

    def __init__(self, include, output_dir, jobs, failed, skipped):
        self.include = include
        self.output_dir = output_dir
        self.jobs = jobs
        self.failed = failed
        self.skipped = skipped if skipped is not None else []
        try:
            self.output = _identity(os.stat(output_dir))
        except OSError:
            self.output = None  # not there yet, so in no tree walked

    def job(self, source: str, relative: str, path: str, identity) -> None:
        page = page_name(relative)
        self.jobs.append(Job(source, _joined(self.output_dir, page), page, path, identity))

    def scan(self, folder: str, fd: int, prefix: int) -> list[str]:
        """Takes the inputs of the open folder fd, named folder; returns its folders' names."""
        try:
            entries = list(os.scandir(fd))
        except OSError:
            self.failed.append((folder, OPEN_INPUT_ERROR + folder))
            return []
        folders = []
        for entry in entries:
            path = _joined(folder, entry.name)
            try:
                info = entry.stat(follow_symlinks=False)
            except OSError:
                continue  # gone since the folder was read
            if stat.S_ISLNK(info.st_mode):
                self.skipped.append((path, LINK_NOT_FOLLOWED))
            elif stat.S_ISDIR(info.st_mode):
                # The output folder may lie in a tree walked: its pages are no inputs.
                if _identity(info) != self.output:
                    folders.append(entry.name)
            elif stat.S_ISREG(info.st_mode) and any(
                _matches(glob, entry.name) for glob in self.include
            ):
                self.job(path, path[prefix:], path, _identity(info))
        return folders

    def walk(self, root: str) -> None:
        """Walks the folder root (a link there is followed: it was named), each folder below it
        opened from its parent's descriptor without following a link, so that a folder swapped
        for a link while the walk runs leads nowhere."""
        prefix = len(_joined(root, ""))
        try:
            fd = os.open(root, _FOLDER_FLAGS)
        except OSError:
            self.failed.append((root, OPEN_INPUT_ERROR + root))
            return
        # The folders open, from root down to the one being walked, with the names left to walk
        # in each: as many descriptors as the tree is deep.
        stack = [(root, fd, self.scan(root, fd, prefix))]
        try:
            while stack:
                folder, fd, names = stack[-1]
                if not names:
                    os.close(fd)
                    stack.pop()
                    continue
                name = names.pop()
                path = _joined(folder, name)
                try:
                    below = os.open(name, _FOLDER_FLAGS | os.O_NOFOLLOW, dir_fd=fd)
                except OSError:
                    self.failed.append((path, OPEN_INPUT_ERROR + path))
                    continue
                stack.append((path, below, []))  # there, it is closed should the scan fail
                stack[-1][2].extend(self.scan(path, below, prefix))
        finally:
            for _, fd, _ in stack:
                os.close(fd)


def collect(
    inputs: Iterable[str],
    output_dir: str,
    include: Sequence[str] | None = None,
    skipped: list[tuple[str, str]] | None = None,
) -> tuple[list[Job], list[tuple[str, str]]]:
    """The jobs the inputs give (each an (input, page, ...) tuple, a Job), and the folders that
    could not be read; the links met while walking are added to skipped when it is given.

    A name given as an input is resolved once, here, when it is a link: the file it leads to is
    the one read. Walking never follows a link, and never enters output_dir."""
    walk = _Walk(tuple(include) if include else DEFAULT_INCLUDE, output_dir, [], [], skipped)
    for name in map(os.fspath, inputs):
        path = os.path.realpath(name)
        try:
            info = os.stat(path, follow_symlinks=False)
        except OSError:
            info = None  # its conversion tells what is wrong
        if info is not None and stat.S_ISDIR(info.st_mode):
            walk.walk(name)
        else:
            identity = _identity(info) if info is not None else None
            walk.job(name, name[name.rfind("/") + 1 :], path, identity)
    return walk.jobs, walk.failed


# --- What a file is ---

# The first bytes of binary formats met among documents, and what a note calls them: the batch
# form's list (src/program/selection.cc), which this follows.
_SIGNATURES = (
    (0, b"%PDF-", "PDF document"),
    (0, b"\x1f\x8b", "gzip data"),
    (0, b"\x1f\x9d", "compress data"),
    (0, b"BZh", "bzip2 data"),
    (0, b"\xfd7zXZ\0", "xz data"),
    (0, b"\x28\xb5\x2f\xfd", "zstd data"),
    (0, b"PK\x03\x04", "zip archive"),
    (0, b"PK\x05\x06", "zip archive"),
    (0, b"7z\xbc\xaf\x27\x1c", "7-zip archive"),
    (0, b"Rar!\x1a\x07", "RAR archive"),
    (257, b"ustar", "tar archive"),
    (0, b"\x89PNG\r\n\x1a\n", "PNG image"),
    (0, b"GIF87a", "GIF image"),
    (0, b"GIF89a", "GIF image"),
    (0, b"\xff\xd8\xff", "JPEG image"),
    (8, b"WEBP", "WebP image"),
    (0, b"\x7fELF", "ELF executable"),
    (0, b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", "OLE document"),
)

# What follows "BZh" and the block size in bzip2 data: a block's magic number.
_BZIP2_BLOCK = b"\x31\x41\x59\x26\x53\x59"

# How much of a file the text check reads.
TEXT_HEAD_BYTES = 8192

# Every byte but the control characters that text holds none of: all but tab to carriage
# return, backspace, escape and Ctrl-Z below 0x20, and DEL.
_NOT_STRAY_CONTROLS = bytes(
    byte for byte in range(256)
    if not ((byte < 0x20 and not (0x09 <= byte <= 0x0D or byte in (0x08, 0x1B, 0x1A)))
            or byte == 0x7F)
)


def not_text(head: bytes) -> str | None:
    """None when a file whose first bytes are head is text, as the batch form tells it; else
    what it is: "gzip data", "PDF document", "binary data" (a NUL byte), "control characters"
    (more than one byte in twenty)."""
    for offset, magic, kind in _SIGNATURES:
        if head[offset : offset + len(magic)] != magic:
            continue
        # Two signatures need more than their bytes: "BZh" begins words, "WEBP" is in RIFF.
        if magic == b"BZh" and not (
            len(head) >= 10 and 0x31 <= head[3] <= 0x39 and head[4:10] == _BZIP2_BLOCK
        ):
            continue
        if magic == b"WEBP" and not head.startswith(b"RIFF"):
            continue
        return kind
    if head.startswith((b"\xff\xfe", b"\xfe\xff", b"\0\0\xfe\xff")):
        return None  # UTF-16 or UTF-32, whose text holds NUL bytes
    if b"\0" in head:
        return "binary data"
    if len(head.translate(None, _NOT_STRAY_CONTROLS)) * 20 > len(head):
        return "control characters"
    return None


def _kind_of(mode: int) -> str:
    if stat.S_ISDIR(mode):
        return "a folder"
    if stat.S_ISFIFO(mode):
        return "a FIFO"
    if stat.S_ISSOCK(mode):
        return "a socket"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    return "a special file"


# --- The tasks ---


class _Refused(Exception):
    """An input that gives no page, with the message for the report."""


_READ_FLAGS = os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC

# How the program's pages name their maker in their heads (src/program/index_page.cc reads them
# the same way); a file without either line is someone else's.
_GENERATOR_LINES = (
    b'<meta name="generator" content="lumivert ',
    b'<META CONTENT="LUMIVERT" NAME="Generator">',
)
# A page's head lies in its first bytes.
_HEAD_BYTES = 64 << 10


def _read(fd: int, limit: int) -> bytes:
    """Up to limit bytes of fd (None: all)."""
    chunks = []
    size = 0
    while limit is None or size < limit:
        chunk = os.read(fd, 1 << 20 if limit is None else min(1 << 20, limit - size))
        if not chunk:
            break
        chunks.append(chunk)
        size += len(chunk)
    return b"".join(chunks)


def _read_input(job: Job, limit: int | None) -> bytes:
    """The input's bytes, up to limit (None: all), when it is still the regular file the walk
    found there; a link put at its name is never followed, a FIFO never waited for."""
    try:
        fd = os.open(job.path, _READ_FLAGS)
    except OSError as error:
        if error.errno == errno.ELOOP:
            raise _Refused(
                f"the input file {job.source} is a symbolic link: not followed"
            ) from None
        raise _Refused(f"cannot open the input file {job.source}: {error.strerror}") from None
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            kind = _kind_of(info.st_mode)
            raise _Refused(f"the input file {job.source} is {kind}, not a regular file: not read")
        if job.identity is not None and _identity(info) != job.identity:
            raise _Refused(f"the input file {job.source} was replaced after the walk: not read")
        os.set_blocking(fd, True)
        return _read(fd, limit)
    finally:
        os.close(fd)


def _is_lumivert_page(folder: int, name: str) -> bool:
    """Whether the regular file name in the open folder is a page lumivert made."""
    try:
        fd = os.open(name, _READ_FLAGS, dir_fd=folder)
    except OSError:
        return False
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return False
        start = _read(fd, _HEAD_BYTES)
    except OSError:
        return False
    finally:
        os.close(fd)
    ends = [end for end in (start.find(b"</head>"), start.find(b"</HEAD>")) if end >= 0]
    head = start[: min(ends)] if ends else start
    return any(line in head for line in _GENERATOR_LINES)


def _enter_folders(root: int, output_dir: str, relative: str) -> int:
    """An open descriptor of the folder of the page relative below the open output folder root,
    each folder on the way made when missing and entered without following a link; root itself
    for a page directly in it."""
    fd = root
    made = output_dir
    try:
        for name in relative.split("/")[:-1]:
            made = _joined(made, name)
            try:
                os.mkdir(name, dir_fd=fd)
            except FileExistsError:
                pass
            try:
                below = os.open(name, _FOLDER_FLAGS | os.O_NOFOLLOW, dir_fd=fd)
            except OSError as error:
                try:
                    is_link = stat.S_ISLNK(os.stat(name, dir_fd=fd, follow_symlinks=False).st_mode)
                except OSError:
                    is_link = False
                if is_link:
                    raise _Refused(f"the page's folder {made} is a symbolic link: left as it is")
                raise _Refused(f"cannot make the page's folder {made}: {error.strerror}") from None
            if fd != root:
                os.close(fd)
            fd = below
    except BaseException:
        if fd != root:
            os.close(fd)
        raise
    return fd


def _temporary_name(name: str) -> str:
    # The library's temporary names, ".NAME.lumivert-XXXXXX", short enough for a folder entry.
    return (f".{name}" if len(name) <= 200 else "") + ".lumivert-" + secrets.token_hex(3)


def _write_page(folder: int, name: str, page: str, data: bytes, force: bool) -> None:
    """Writes data as the page name in the open folder: through a temporary file renamed over
    name, so the name is never written through. What stands at name is replaced only when it is
    a page lumivert made, or with force any regular file; a link, a folder or a special file is
    left as it is."""
    try:
        existing = os.stat(name, dir_fd=folder, follow_symlinks=False)
    except FileNotFoundError:
        existing = None
    if existing is not None:
        if stat.S_ISLNK(existing.st_mode):
            raise _Refused(f"the page {page} is a symbolic link: left as it is")
        if not stat.S_ISREG(existing.st_mode):
            kind = _kind_of(existing.st_mode)
            raise _Refused(f"the page {page} is {kind}: left as it is")
        if not force and not _is_lumivert_page(folder, name):
            raise _Refused(
                f"{page} is not a page lumivert made: left as it is (force replaces it)"
            )
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC
    while True:
        temporary = _temporary_name(name)
        try:
            fd = os.open(temporary, flags, 0o666, dir_fd=folder)
            break
        except FileExistsError:
            continue
        except OSError as error:
            raise _Refused(f"cannot write the page {page}: {error.strerror}") from None
    try:
        try:
            if existing is not None:
                os.fchmod(fd, stat.S_IMODE(existing.st_mode))  # a page keeps its permissions
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view) :]
        finally:
            os.close(fd)
        os.rename(temporary, name, src_dir_fd=folder, dst_dir_fd=folder)
    except BaseException as error:
        try:
            os.unlink(temporary, dir_fd=folder)
        except OSError:
            pass
        if isinstance(error, OSError):
            raise _Refused(f"cannot write the page {page}: {error.strerror}") from None
        raise


def _convert_job(job: Job, root: int, output_dir: str, options: dict, force: bool) -> str | None:
    """Makes job's page below the open output folder root, named output_dir; None, or why the
    input was skipped. Raises _Refused, lumivert.Error or OSError for an input that gives no
    page."""
    if has_html_extension(job.source):
        raise _Refused(f"Cannot operate with *.htm* files: {job.source} is taken for a page")
    limit = options.get("max_input_bytes")
    if limit is None:
        limit = lumivert.DEFAULT_MAX_INPUT_BYTES
    data = _read_input(job, limit + 1 if limit else None)
    kind = not_text(data[:TEXT_HEAD_BYTES])
    if kind is not None:
        return f"not text ({kind})"
    if limit and len(data) > limit:
        raise _Refused(f"the input file {job.source} is longer than max_input_bytes, {limit}")
    page_options = dict(options)
    page_options.setdefault("name", job.source)
    page_options.setdefault("base_folder", os.path.dirname(job.page) or ".")
    page = lumivert.convert(data, **page_options)
    bytes_of_page = page.encode(page.charset, "surrogateescape")
    folder = _enter_folders(root, output_dir, job.relative)
    try:
        _write_page(folder, job.relative.rsplit("/", 1)[-1], job.page, bytes_of_page, force)
    finally:
        if folder != root:
            os.close(folder)
    return None


def _open_output_dir(output_dir: str) -> int:
    # The output folder was named: a link there is followed.
    try:
        return os.open(output_dir or ".", _FOLDER_FLAGS)
    except FileNotFoundError:
        os.makedirs(output_dir, exist_ok=True)
        return os.open(output_dir, _FOLDER_FLAGS)


def _convert_partition(jobs: Iterable[Job], options: dict, output_dir: str = "",
                       force: bool = False) -> list:
    converted = 0
    failed = []
    skipped = []
    jobs = list(jobs)
    try:
        root = _open_output_dir(output_dir)
    except OSError as error:
        message = f"cannot open the output folder {output_dir}: {error.strerror}"
        return [(0, [(job.source, message) for job in jobs], [])]
    try:
        for job in jobs:
            try:
                why = _convert_job(job, root, output_dir, options, force)
            except (_Refused, lumivert.Error, OSError) as error:
                failed.append((job.source, str(error)))
                continue
            if why is None:
                converted += 1
            else:
                skipped.append((job.source, why))
    finally:
        os.close(root)
    return [(converted, failed, skipped)]


def partition_size_for(documents: int, workers: int) -> int:
    """Documents per task for documents spread over workers threads."""
    wanted = -(-documents // (TASKS_PER_WORKER * max(workers, 1)))
    return min(max(wanted, MIN_PARTITION_SIZE), MAX_PARTITION_SIZE)


def _worker_threads(client) -> int:
    if client is None:
        try:
            import distributed

            client = distributed.get_client()
        except (ImportError, ValueError):
            import dask.system

            return dask.system.CPU_COUNT
    return sum(client.nthreads().values())


def convert_tree(
    inputs: Iterable[str],
    output_dir: str,
    *,
    client=None,
    include: Sequence[str] | None = None,
    partition_size: int | None = None,
    force: bool = False,
    **options,
) -> Report:
    """Converts the inputs (files, and folders walked) into pages under output_dir.

    client: a distributed.Client; None takes Dask's default scheduler (a Client made earlier
    in this process, else the bag's local processes). partition_size: documents per task;
    None: partition_size_for the documents and the workers' threads. force: a file at a page's
    name that is not a page lumivert made is replaced too (links, folders and special files
    never are). options: convert_file's keywords, for every page, checked before anything is
    walked or converted: an option the library refuses raises what lumivert.check_options
    raises. A document that fails is listed in the report, with the library's message or why its
    page was not written; one passed over is listed in skipped.
    """
    import dask.bag

    lumivert.check_options(**options)
    output_dir = os.fspath(output_dir)
    skipped: list[tuple[str, str]] = []
    jobs, failed = collect(inputs, output_dir, include, skipped)
    report = Report(failed=failed, skipped=skipped)
    if not jobs:
        return report
    if partition_size is None:
        partition_size = partition_size_for(len(jobs), _worker_threads(client))
    bag = dask.bag.from_sequence(jobs, partition_size=partition_size)
    tally = bag.map_partitions(_convert_partition, options, output_dir, bool(force))
    results = client.compute(tally, sync=True) if client is not None else tally.compute()
    for converted, partition_failed, partition_skipped in results:
        report.converted += converted
        report.failed.extend(partition_failed)
        report.skipped.extend(partition_skipped)
    return report


# --- The command line ---


def _byte_count(text: str) -> int:
    count = int(text)
    if count < 0:
        raise ValueError(text)
    return count


_byte_count.__name__ = "byte count"  # as argparse names the type in its message


def _arguments(argv: Sequence[str] | None) -> tuple[argparse.Namespace, dict]:
    """The command line, and the page options it gives; a usage error or an option the library
    refuses ends the run with status 2 and one message, before anything is converted."""
    parser = argparse.ArgumentParser(
        prog="python3 -m lumivert.dask",
        description="Convert files and folder trees into pages under DIR on a Dask cluster.",
    )
    parser.add_argument("--scheduler", metavar="ADDR", help="the scheduler, as host:port")
    parser.add_argument("--output-dir", metavar="DIR", required=True)
    parser.add_argument("--include", metavar="GLOB", action="append")
    parser.add_argument("--partition-size", type=int, metavar="N", help="documents per task")
    parser.add_argument("--quiet", action="store_true", help="no summary line")
    parser.add_argument("--force", action="store_true",
                        help="replace files at the pages' names that lumivert did not make")
    page = parser.add_argument_group("page options")
    page.add_argument("--html5", action="store_true")
    page.add_argument("--title")
    page.add_argument("--charset")
    page.add_argument("--css", action="append")
    page.add_argument("--lang")
    page.add_argument("--toc", action="store_true")
    page.add_argument("--no-style", action="store_true")
    page.add_argument("--fragment", action="store_true")
    page.add_argument("--max-input-bytes", type=_byte_count, metavar="N",
                      help="the longest input taken; 0: no limit but the page's own")
    parser.add_argument("inputs", nargs="+", metavar="INPUT")
    arguments = parser.parse_args(argv)
    options = _page_options(arguments)
    try:
        lumivert.check_options(**options)
    except lumivert.BadArgumentError as error:
        parser.error(str(error))
    return arguments, options


def _page_options(arguments: argparse.Namespace) -> dict:
    options = {"profile": "html5" if arguments.html5 else "classic"}
    for name in ("title", "charset", "lang", "max_input_bytes"):
        if getattr(arguments, name) is not None:
            options[name] = getattr(arguments, name)
    if arguments.css:
        options["css"] = arguments.css
    for name in ("toc", "no_style", "fragment"):
        if getattr(arguments, name):
            options[name] = True
    return options


def main(argv: Sequence[str] | None = None) -> int:
    """Statuses as the batch form's: 0 every input converted or skipped, 1 some failed, 2
    usage."""
    arguments, options = _arguments(argv)
    client = None
    if arguments.scheduler:
        import distributed

        client = distributed.Client(arguments.scheduler)
    try:
        report = convert_tree(
            arguments.inputs,
            arguments.output_dir,
            client=client,
            include=arguments.include,
            partition_size=arguments.partition_size,
            force=arguments.force,
            **options,
        )
    finally:
        if client is not None:
            client.close()
    for source, message in report.skipped:
        print(f"{source}: skipped: {message}", file=sys.stderr)
    for source, message in report.failed:
        print(f"{source}: {message}", file=sys.stderr)
    if not arguments.quiet:
        skipped = f"{len(report.skipped)} skipped, " if report.skipped else ""
        print(f"{report.converted} converted, {skipped}{len(report.failed)} failed",
              file=sys.stderr)
    return 0 if not report.failed else 1


if __name__ == "__main__":
    # Run as lumivert.dask, not as __main__: the tasks then name their function by its module,
    # which the workers import, instead of carrying a copy of it and of what it refers to.
    from lumivert.dask import main as module_main

    sys.exit(module_main())
