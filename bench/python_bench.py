#!/usr/bin/env python3
"""Benchmark of the Python package against a plain numpy implementation of
the same method, and against the C++ estimator's own time.

    bench/python_bench.py [--rounds 7]

Builds the release module and micro_bench (preset "bench"), then prints,
each the median over the rounds:
- a batch of 10,000 series of 365 values: series a second and microseconds
  a series, for stationdim.higuchi_fd, for the numpy implementation below
  over the whole batch, and for it one series at a time; beside the C++
  estimator on such a batch (micro_bench's BM_EstimatorBatch);
- one series of 10^6 values: nanoseconds a sample;
- 1 to 8 threads over one batch of 80,000 series, each thread a slice.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")


def build():
    for command in (["cmake", "--preset", "bench"], ["cmake", "--build", "--preset", "bench"]):
        subprocess.run(command, cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    sys.path.insert(0, os.path.join(BUILD, "python"))


def numpy_higuchi(x, kmax=30):
    """Higuchi's dimension of every row of x, the way a Python user writes
    it: a loop over k and m, numpy for the rest."""
    x = np.atleast_2d(x)
    n = x.shape[-1]
    if 2 * kmax > n:
        kmax = int(n * 0.5 - 1)
    lengths = np.empty((x.shape[0], kmax))
    for k in range(1, kmax + 1):
        total = np.zeros(x.shape[0])
        for m in range(k):
            steps = (n - 1 - m) // k
            sub = x[:, m : m + steps * k + 1 : k]
            total += np.abs(np.diff(sub, axis=1)).sum(axis=1) * (n - 1) / (steps * k)
        lengths[:, k - 1] = total / (k * k)
    log_k = np.log(np.arange(1, kmax + 1))
    slope = np.polyfit(log_k, np.log(1.0 / lengths).T, 1)[0]
    return slope


def years(count, seed=1):
    """count series of 365 daily values: a seasonal cycle and red noise."""
    rng = np.random.default_rng(seed)
    days = np.arange(365)
    noise = rng.standard_normal((count, 365))
    for j in range(1, 365):
        noise[:, j] += 0.9 * noise[:, j - 1]
    return 5.0 - 12.0 * np.cos(days * 0.0172) + noise


def median_time(function, rounds):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def cpp_batch_microseconds():
    out = subprocess.run(
        [os.path.join(BUILD, "bench", "micro_bench"), "--benchmark_filter=BM_EstimatorBatch$",
         "--benchmark_format=json", "--benchmark_repetitions=5",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            return entry["real_time"] * 1e3 / 10000  # ms a batch -> us a series
    raise RuntimeError("micro_bench gave no median")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=7)
    rounds = parser.parse_args().rounds
    build()
    global np
    import numpy as np

    import stationdim

    batch = years(10000)
    ours = median_time(lambda: stationdim.higuchi_fd(batch), rounds)
    theirs = median_time(lambda: numpy_higuchi(batch), max(1, rounds // 2))
    few = batch[:100]
    one_at_a_time = median_time(lambda: [numpy_higuchi(row) for row in few], 1) * 100
    difference = np.max(np.abs(stationdim.higuchi_fd(batch) - numpy_higuchi(batch)))
    cpp = cpp_batch_microseconds()
    print("batch of 10,000 series of 365 values, kmax 30:")
    print(f"  stationdim.higuchi_fd  {ours * 1e6 / 10000:8.2f} us a series  "
          f"{10000 / ours:10.0f} series/s")
    print(f"  C++ estimator          {cpp:8.2f} us a series  "
          f"(binding {ours * 1e6 / 10000 / cpp:.2f}x)")
    print(f"  numpy, whole batch     {theirs * 1e6 / 10000:8.2f} us a series  "
          f"({theirs / ours:.0f}x stationdim)")
    print(f"  numpy, one at a time   {one_at_a_time * 1e6 / 10000:8.2f} us a series  "
          f"({one_at_a_time / ours:.0f}x stationdim)")
    print(f"  largest difference from numpy: {difference:.1e}")

    long = np.cumsum(np.random.default_rng(2).standard_normal(10**6))
    ours = median_time(lambda: stationdim.higuchi_fd(long), rounds)
    theirs = median_time(lambda: numpy_higuchi(long), max(1, rounds // 2))
    print("one series of 10^6 values, kmax 30:")
    print(f"  stationdim.higuchi_fd  {ours * 1e9 / 10**6:8.2f} ns a sample")
    print(f"  numpy                  {theirs * 1e9 / 10**6:8.2f} ns a sample "
          f"({theirs / ours:.1f}x stationdim)")

    large = years(80000, seed=3)
    print("threads over one batch of 80,000 series of 365 values:")
    single = None
    for threads in (1, 2, 4, 8):
        slices = np.array_split(large, threads)
        with ThreadPoolExecutor(threads) as pool:
            elapsed = median_time(lambda: list(pool.map(stationdim.higuchi_fd, slices)), rounds)
        single = single or elapsed
        print(f"  {threads} thread{'s' if threads > 1 else ' '} {elapsed * 1e3:8.1f} ms  "
              f"{single / elapsed:5.2f}x one thread")


if __name__ == "__main__":
    main()
