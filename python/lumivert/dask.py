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
files count, and hidden folders are walked); symbolic links found while walking are never
followed, to files or to folders; a name given as an input is followed when it is a link, and a
file given by name is an input whatever its name. Names whose extension begins with "html"
("x.html", "x.HTML5") are refused, as the program refuses them. Pages are named, and inputs
refused, by the library (lumivert.page_name, lumivert.convert_file); the walk is this module's
own, kept to the program's by hand.

Where this differs from the program: the program's walk takes the documents of real trees without
--include (README, NEWS, copyright...), skips the files that are not text, and skips the HTML pages
a glob takes, where this module takes "*.txt", reads nothing first and refuses such pages; the
program names a page after its input's whole name when two inputs would meet, and puts each of
several named folders' pages below a folder of its own, where this module names every page as a
single-file run does, in the output folder itself; the walk is done before any conversion starts
(the program's walk and its workers run at once), so the names of the whole tree are held in
memory; a failure is returned in the report instead of printed; there is no --update; and each page
is made with base_folder set to the page's own folder (unless base_folder is given), so images are
probed beside the page as the program probes them, and lumivert.ini is read from there, where the
program reads it from its current folder and its own folder. A document whose bytes decide its
character set is read as the program reads it in a UTF-8 locale (LC_ALL=C.UTF-8), and the pages'
dates are the workers' (SOURCE_DATE_EPOCH in their environment fixes them).
"""

from __future__ import annotations

import argparse
import ctypes
import dataclasses
import os
import stat
import sys
from collections.abc import Iterable, Sequence

import lumivert
from lumivert import page_name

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


@dataclasses.dataclass
class Report:
    """What a run did: pages written, and the inputs that gave none with the reason."""

    converted: int = 0
    failed: list[tuple[str, str]] = dataclasses.field(default_factory=list)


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


def _walk(root: str, include: Sequence[str], jobs: list, failed: list, output_dir: str) -> None:
    prefix = len(_joined(root, ""))
    folders = [root]
    while folders:
        folder = folders.pop()
        try:
            entries = list(os.scandir(folder))
        except OSError:
            failed.append((folder, OPEN_INPUT_ERROR + folder))
            continue
        for entry in entries:
            path = _joined(folder, entry.name)
            # scandir's answers never follow a link, as the program's walk.
            if entry.is_dir(follow_symlinks=False):
                folders.append(path)
            elif entry.is_file(follow_symlinks=False) and any(
                _matches(glob, entry.name) for glob in include
            ):
                jobs.append((path, _joined(output_dir, page_name(path[prefix:]))))


def collect(
    inputs: Iterable[str], output_dir: str, include: Sequence[str] | None = None
) -> tuple[list[tuple[str, str]], list[tuple[str, str]]]:
    """The (input, page) pairs the inputs give, and the folders that could not be read."""
    include = tuple(include) if include else DEFAULT_INCLUDE
    jobs: list[tuple[str, str]] = []
    failed: list[tuple[str, str]] = []
    for name in map(os.fspath, inputs):
        try:
            is_folder = stat.S_ISDIR(os.stat(name).st_mode)
        except OSError:
            is_folder = False
        if is_folder:
            _walk(name, include, jobs, failed, output_dir)
        else:
            jobs.append((name, _joined(output_dir, page_name(name[name.rfind("/") + 1 :]))))
    return jobs, failed


# --- The tasks ---


def _convert_partition(jobs: Iterable[tuple[str, str]], options: dict) -> list:
    converted = 0
    failed = []
    for source, page in jobs:
        folder = os.path.dirname(page)
        try:
            if folder:
                os.makedirs(folder, exist_ok=True)
            page_options = options
            if "base_folder" not in options:
                page_options = dict(options, base_folder=folder or ".")
            lumivert.convert_file(source, out=page, **page_options)
        except (lumivert.Error, OSError) as error:
            failed.append((source, str(error)))
            continue
        converted += 1
    return [(converted, failed)]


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
    **options,
) -> Report:
    """Converts the inputs (files, and folders walked) into pages under output_dir.

    client: a distributed.Client; None takes Dask's default scheduler (a Client made earlier
    in this process, else the bag's local processes). partition_size: documents per task;
    None: partition_size_for the documents and the workers' threads. options: convert_file's
    keywords, for every page, checked before anything is walked or converted: an option the
    library refuses raises what lumivert.check_options raises. A document that fails is listed
    in the report, with the library's message.
    """
    import dask.bag

    lumivert.check_options(**options)
    jobs, failed = collect(inputs, output_dir, include)
    report = Report(failed=failed)
    if not jobs:
        return report
    if partition_size is None:
        partition_size = partition_size_for(len(jobs), _worker_threads(client))
    bag = dask.bag.from_sequence(jobs, partition_size=partition_size)
    tally = bag.map_partitions(_convert_partition, options)
    results = client.compute(tally, sync=True) if client is not None else tally.compute()
    for converted, partition_failed in results:
        report.converted += converted
        report.failed.extend(partition_failed)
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
    """Statuses as the batch form's: 0 every input converted, 1 some failed, 2 usage."""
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
            **options,
        )
    finally:
        if client is not None:
            client.close()
    for source, message in report.failed:
        print(f"{source}: {message}", file=sys.stderr)
    if not arguments.quiet:
        print(f"{report.converted} converted, {len(report.failed)} failed", file=sys.stderr)
    return 0 if not report.failed else 1


if __name__ == "__main__":
    # Run as lumivert.dask, not as __main__: the tasks then name their function by its module,
    # which the workers import, instead of carrying a copy of it and of what it refers to.
    from lumivert.dask import main as module_main

    sys.exit(module_main())
