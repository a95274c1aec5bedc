"""Conversions in several threads at once, with the interpreter free while they run."""

import threading
import time

import lumivert


def document(number):
    paragraph = f"Thread {number} writes about 7 & 9 at www.example{number}.org today.\n" * 6
    return (f"Notes of thread {number}\n\n" + (paragraph + "\n") * 40_000).encode()


def test_four_threads_convert_at_once_while_python_runs():
    documents = [document(number) for number in range(4)]
    expected = [lumivert.convert(text) for text in documents]
    pages = [None] * 4
    spans = [None] * 4
    start = threading.Barrier(5)

    def work(number):
        start.wait()
        began = time.perf_counter()
        pages[number] = lumivert.convert(documents[number])
        spans[number] = (began, time.perf_counter())

    threads = [threading.Thread(target=work, args=(number,)) for number in range(4)]
    for thread in threads:
        thread.start()
    # While the library converts, this thread keeps running: had a conversion kept the
    # interpreter lock, it would have stood still for that conversion's whole length.
    start.wait()
    ticks = []
    while any(thread.is_alive() for thread in threads):
        ticks.append(time.perf_counter())
        time.sleep(0.001)
    for thread in threads:
        thread.join()

    assert pages == expected
    first, last = min(span[0] for span in spans), max(span[1] for span in spans)
    assert last - first > 0.1, "the documents are too short to tell"
    inside = [tick for tick in ticks if first <= tick <= last]
    longest_pause = max(b - a for a, b in zip([first] + inside, inside + [last]))
    assert longest_pause < (last - first) / 4
