"""Conversions in several threads at once, with the interpreter free while they run."""

import math
import threading
import time

import lumivert

# Long enough for the interpreter's pauses to stand out from the scheduler's.
CONVERSION_SECONDS = 0.15
# A longer pause between two ticks of the watching thread counts as time it stood still.
STILL = 0.05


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


def test_four_threads_convert_at_once_while_python_runs():
    documents = documents_of_length(CONVERSION_SECONDS)
    expected = [lumivert.convert(text, profile="html5") for text in documents]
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
    # While the library converts, this thread keeps running: had a conversion kept the
    # interpreter lock, this thread would have stood still for that conversion's whole length,
    # and the conversions, one after another, would fill the whole time. It stands still only
    # while the pages are made into Python objects.
    start.wait()
    ticks = []
    while any(thread.is_alive() for thread in threads):
        ticks.append(time.perf_counter())
        time.sleep(0.001)
    for thread in threads:
        thread.join()

    assert pages == expected
    first, last = min(span[0] for span in spans), max(span[1] for span in spans)
    inside = [first] + [tick for tick in ticks if first <= tick <= last] + [last]
    running = sum(b - a for a, b in zip(inside, inside[1:]) if b - a < STILL)
    assert running > (last - first) / 2
