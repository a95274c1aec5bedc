"""Conversions in several threads at once, with the interpreter free while they run."""

import math
import threading
import time

import lumivert

# Long enough for a conversion to stand out from the interpreter's switch interval (5 ms).
CONVERSION_SECONDS = 0.25


def document(number, paragraphs):
    paragraph = f"Thread {number} writes about 7 & 9 at www.example{number}.org today.\n" * 6
    return (f"Notes of thread {number}\n\n" + (paragraph + "\n") * paragraphs).encode()


def documents_of_length(seconds):
    """Four documents, each taking the library about that long (as fast as this build runs)."""
    began = time.perf_counter()
    lumivert.convert(document(0, 5_000), profile="html5")
    taken = time.perf_counter() - began
    paragraphs = 5_000 * max(1, math.ceil(seconds / taken))
    return [document(number, min(paragraphs, 200_000)) for number in range(4)]


def python_work(rounds):
    total = 0
    for number in range(rounds):
        total += number % 7
    return total


def rounds_taking(seconds):
    """How many rounds of python_work take about that long in this thread alone."""
    began = time.perf_counter()
    python_work(100_000)
    taken = time.perf_counter() - began
    return max(1, math.ceil(100_000 * seconds / taken))


def test_four_threads_convert_at_once_while_python_runs():
    documents = documents_of_length(CONVERSION_SECONDS)
    expected = [lumivert.convert(text, profile="html5") for text in documents]
    rounds = rounds_taking(CONVERSION_SECONDS / 10)
    pages = [None] * 4
    spans = [None] * 4
    start = threading.Barrier(5)

    def work(number):
        start.wait()
        began = time.perf_counter()
        pages[number] = lumivert.convert(documents[number], profile="html5")
        spans[number] = (began, time.perf_counter())

    threads = [threading.Thread(target=work, args=(number,)) for number in range(4)]
    for thread in threads:
        thread.start()
    # While the library converts, this thread runs Python code worth a tenth of one conversion.
    # Had a conversion kept the interpreter lock, this thread would have stood still for that
    # conversion's whole length, and could finish only after it. Sharing the processors with
    # the four conversions (and whatever else runs) slows this thread and them alike, so the
    # order holds on a loaded machine too.
    start.wait()
    python_work(rounds)
    worked = time.perf_counter()
    for thread in threads:
        thread.join()

    assert pages == expected
    assert worked < min(span[1] for span in spans)
