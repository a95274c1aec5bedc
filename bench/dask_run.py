"""Where a Dask run's time goes, on a local cluster of 2 worker processes (bench/library.sh).

    dask_run.py FOLDER OUTPUT_DIR RUNS BATCH_JOBS2_MS

Prints markdown tables: the cluster's start-up, the median of RUNS runs of lumivert.dask over
FOLDER's documents as a ratio to the batch form's --jobs=2 median (given), beside the same
conversions through convert_file in one process without Dask, and one run taken
apart from its task stream: the walk, the conversions on the workers, their deserialisation, and
what is left (the scheduler and the messages between it, the client and the workers); beside it
the same tasks doing nothing, and other partition sizes.
"""

import pickle
import statistics
import sys
import time

import dask.bag
import distributed

import lumivert.dask


def timed(function):
    start = time.perf_counter()
    result = function()
    return (time.perf_counter() - start) * 1000, result


def nothing(jobs):
    return [(len(jobs), [])]


def run(client, folder, output_dir, partition_size=None):
    return lumivert.dask.convert_tree(
        [folder], output_dir, client=client, profile="html5", partition_size=partition_size
    )


def task_stream_split(records):
    """Milliseconds of each action summed over the tasks, and the number of tasks."""
    sums = {}
    for record in records:
        for part in record["startstops"]:
            sums[part["action"]] = sums.get(part["action"], 0) + (part["stop"] - part["start"])
    return {action: seconds * 1000 for action, seconds in sums.items()}, len(records)


def main():
    folder, output_dir = sys.argv[1], sys.argv[2]
    runs, batch_ms = int(sys.argv[3]), float(sys.argv[4])
    start_ms, cluster = timed(
        lambda: distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
            dashboard_address=None,
        )
    )
    client = distributed.Client(cluster)
    jobs, _ = lumivert.dask.collect([folder], output_dir)
    first_ms, report = timed(lambda: run(client, folder, output_dir))
    documents = report.converted + len(report.failed)
    times = [timed(lambda: run(client, folder, output_dir))[0] for _ in range(runs)]
    median = statistics.median(times)

    html5 = {"profile": "html5"}
    serial_ms = statistics.median(
        timed(lambda: lumivert.dask._convert_partition(jobs, html5))[0] for _ in range(3)
    )
    walk_ms = statistics.median(
        timed(lambda: lumivert.dask.collect([folder], output_dir))[0] for _ in range(5)
    )
    with distributed.get_task_stream(client) as stream:
        whole_ms, _ = timed(lambda: run(client, folder, output_dir))
    actions, tasks = task_stream_split(stream.data)
    per_task = lumivert.dask.partition_size_for(len(jobs), 2)
    bag = dask.bag.from_sequence(jobs, partition_size=per_task)
    empty_ms = statistics.median(
        timed(lambda: client.compute(bag.map_partitions(nothing), sync=True))[0] for _ in range(5)
    )
    sizes = {
        size: statistics.median(timed(lambda: run(client, folder, output_dir, size))[0]
                                for _ in range(5))
        for size in (8, 32, 64, 128, 1000)
    }
    client.close()
    cluster.close()

    compute = actions.get("compute", 0)
    print(f"\n| Dask run, {documents} documents, 2 worker processes | ms | ratio |")
    print("|---|---:|---:|")
    print(f"| batch form, --jobs=2 (median) | {batch_ms:.0f} | 1.00 |")
    print(f"| lumivert.dask on a running cluster (median of {runs}) | {median:.0f} | "
          f"{median / batch_ms:.2f} |")
    print(f"| the same calls of convert_file in one process, no Dask | {serial_ms:.0f} | "
          f"{serial_ms / batch_ms:.2f} |")
    print(f"| its first run (workers import lumivert) | {first_ms:.0f} | "
          f"{first_ms / batch_ms:.2f} |")
    print(f"| starting the cluster (2 processes) | {start_ms:.0f} | {start_ms / batch_ms:.2f} |")
    print(f"\n| one run of {whole_ms:.0f} ms, {tasks} tasks of {per_task} documents | ms | "
          "share of 2 workers' time |")
    print("|---|---:|---:|")
    both = 2 * whole_ms
    print(f"| walk, on the client (before any task) | {walk_ms:.0f} | {2 * walk_ms / both:.2f} |")
    for action in sorted(actions):
        print(f"| task {action}, summed over the tasks | {actions[action]:.0f} | "
              f"{actions[action] / both:.2f} |")
    idle = both - compute - sum(v for k, v in actions.items() if k != "compute") - 2 * walk_ms
    print(f"| left: scheduler, messages, workers idle | {idle / 2:.0f} per worker | "
          f"{idle / both:.2f} |")
    print(f"| the same {tasks} tasks doing nothing | {empty_ms:.0f} | |")
    print(f"| pickled names of one task | {len(pickle.dumps(jobs[:per_task]))} bytes | |")
    print("\n| documents per task | median ms | x batch --jobs=2 |")
    print("|---:|---:|---:|")
    for size, ms in sorted({**sizes, per_task: median}.items()):
        chosen = " (chosen)" if size == per_task else ""
        print(f"| {size}{chosen} | {ms:.0f} | {ms / batch_ms:.2f} |")


if __name__ == "__main__":
    main()
