#!/usr/bin/python3
"""Benchmark of the Python package against a plain numpy implementation of
the same method, and against the C++ estimator's own time.

    bench/python_bench.py [--rounds 7]

It runs with the system's /usr/bin/python3, the interpreter the build makes
the package for (an earlier python3 on PATH, a pyenv shim say, lacks numpy).

Builds the release module and micro_bench (preset "bench"), then prints:
- a batch of 10,000 series of 365 values: series a second and microseconds
  a series, for stationdim.higuchi_fd, for the numpy implementation below
  over the whole batch, and for it one series at a time; beside the C++
  estimator on such a batch (micro_bench's BM_EstimatorBatch);
- one series of 10^6 values: nanoseconds a sample;
- 2,000 series of 10,957 days in float32 and float64, with time last and
  with time first, each against the first;
- xarray.per_year against xarray.higuchi_fd on a field of 2,000 cells, and
  per_year on one station's Series against its estimates alone and pandas'
  own work on its index;
- 1 to 8 threads over one batch of 80,000 series, each thread a slice.

The contestants run in alternating rounds: each time is the median over the
rounds, and each ratio the median of the ratios within a round, so that the
swings of a shared machine touch both sides alike.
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


def seconds(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def cpp_batch_microseconds():
    """The C++ estimator's time a series on micro_bench's batch, the best
    of three, as for the package."""
    out = subprocess.run(
        [os.path.join(BUILD, "bench", "micro_bench"), "--benchmark_filter=BM_EstimatorBatch$",
         "--benchmark_format=json", "--benchmark_min_time=0.1", "--benchmark_repetitions=3"],
        check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return min(b["real_time"] for b in runs) * 1e3 / 10000  # ms a batch -> us a series


def rounds_of(contestants, rounds):
    """{name: [time of each round]}, the contestants alternating."""
    times = {name: [] for name in contestants}
    for _ in range(rounds):
        for name, function in contestants.items():
            times[name].append(function())
    return times


def median_ratio(times, a, b):
    return statistics.median(x / y for x, y in zip(times[a], times[b]))


def per_year_figures(rounds):
    """per_year against higuchi_fd on a field, and on one station's Series
    against its own estimates and pandas' work on the index."""
    import pandas as pd
    import xarray as xr

    import stationdim
    import stationdim.xarray

    days = pd.date_range("1961-01-01", "1990-12-31", freq="D")
    walk = np.cumsum(np.random.default_rng(5).standard_normal((days.size, 2000)), axis=0)
    samples = walk.astype(np.float32)
    field = xr.DataArray(samples, dims=("time", "cell"), coords={"time": days})
    year_blocks = [samples[days.year == year] for year in np.unique(days.year)]
    t = rounds_of({
        "higuchi_fd": lambda: seconds(lambda: stationdim.xarray.higuchi_fd(field)),
        "higuchi_fd gap": lambda: seconds(
            lambda: stationdim.xarray.higuchi_fd(field, missing="gap")),
        "years": lambda: seconds(lambda: [stationdim.higuchi_fd(block, axis=0, missing="gap")
                                          for block in year_blocks]),
        "per_year": lambda: seconds(lambda: stationdim.xarray.per_year(field)),
    }, rounds)
    print("xarray.per_year on 2,000 cells x 30 daily years, float32 with time first "
          "(target: at most 1.2x higuchi_fd):")
    print(f"  higuchi_fd             {statistics.median(t['higuchi_fd']) * 1e3:8.1f} ms  "
          "(one estimate a cell)")
    print(f"  higuchi_fd, gap        {statistics.median(t['higuchi_fd gap']) * 1e3:8.1f} ms")
    print(f"  higuchi_fd, gap, yearly{statistics.median(t['years']) * 1e3:8.1f} ms  "
          "(on each year's block: 30 estimates a cell)")
    print(f"  per_year (gap)         {statistics.median(t['per_year']) * 1e3:8.1f} ms  "
          f"{median_ratio(t, 'per_year', 'higuchi_fd'):5.2f}x higuchi_fd, "
          f"{median_ratio(t, 'per_year', 'higuchi_fd gap'):5.2f}x higuchi_fd with gaps, "
          f"{median_ratio(t, 'per_year', 'years'):5.2f}x yearly")

    days = pd.date_range("1961-01-01", "2020-12-31", freq="D")
    station = pd.Series(np.cumsum(np.random.default_rng(6).standard_normal(days.size)),
                        index=days)
    lengths = np.unique(days.year, return_counts=True)[1]
    values = station.to_numpy()

    def index_work():
        fresh = pd.DatetimeIndex(days.values)  # nothing cached
        return fresh.year, fresh.is_monotonic_increasing, fresh.is_unique

    def best(function):
        return min(seconds(function) for _ in range(20)) * 1e6

    t = rounds_of({
        "per_year": lambda: best(lambda: stationdim.per_year(station)),
        "estimates": lambda: best(lambda: stationdim._arrays.estimate_along(
            values, 30, -1, "gap", run_lengths=lengths, rule=stationdim._arrays.value_rule())),
        "index": lambda: best(index_work),
    }, rounds)
    added = statistics.median(a - b for a, b in zip(t["per_year"], t["estimates"]))
    print("per_year on one station's Series of 60 daily years "
          "(target: it adds no more than pandas' own work on the index):")
    print(f"  per_year               {statistics.median(t['per_year']):8.0f} us")
    print(f"  its estimates alone    {statistics.median(t['estimates']):8.0f} us")
    print(f"  per_year adds          {added:8.0f} us")
    print(f"  pandas on the index    {statistics.median(t['index']):8.0f} us  "
          "(its years, order and uniqueness)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=7)
    rounds = parser.parse_args().rounds
    build()
    global np
    import numpy as np

    import stationdim

    batch = years(10000)
    few = batch[:100]
    difference = np.max(np.abs(stationdim.higuchi_fd(batch) - numpy_higuchi(batch)))
    t = rounds_of({
        "ours": lambda: min(seconds(lambda: stationdim.higuchi_fd(batch)) for _ in range(3))
        * 1e6 / 10000,
        "cpp": cpp_batch_microseconds,
        "numpy": lambda: seconds(lambda: numpy_higuchi(batch)) * 1e6 / 10000,
        "numpy one": lambda: seconds(lambda: [numpy_higuchi(row) for row in few]) * 1e6 / 100,
    }, rounds)
    ours = statistics.median(t["ours"])
    print(f"batch of 10,000 series of 365 values, kmax 30 ({rounds} rounds):")
    print(f"  stationdim.higuchi_fd  {ours:8.2f} us a series  {1e6 / ours:10.0f} series/s")
    print(f"  C++ estimator          {statistics.median(t['cpp']):8.2f} us a series  "
          f"(stationdim {median_ratio(t, 'ours', 'cpp'):.2f}x that)")
    print(f"  numpy, whole batch     {statistics.median(t['numpy']):8.2f} us a series  "
          f"({median_ratio(t, 'numpy', 'ours'):.0f}x stationdim)")
    print(f"  numpy, one at a time   {statistics.median(t['numpy one']):8.2f} us a series  "
          f"({median_ratio(t, 'numpy one', 'ours'):.0f}x stationdim)")
    print(f"  largest difference from numpy: {difference:.1e}")

    long = np.cumsum(np.random.default_rng(2).standard_normal(10**6))
    t = rounds_of({"ours": lambda: seconds(lambda: stationdim.higuchi_fd(long)),
                   "numpy": lambda: seconds(lambda: numpy_higuchi(long))}, rounds)
    print("one series of 10^6 values, kmax 30:")
    print(f"  stationdim.higuchi_fd  {statistics.median(t['ours']) * 1e3:8.2f} ns a sample")
    print(f"  numpy                  {statistics.median(t['numpy']) * 1e3:8.2f} ns a sample "
          f"({median_ratio(t, 'numpy', 'ours'):.1f}x stationdim)")

    # A field's layouts, as they come from NetCDF (time first) or numpy
    # (time last), in float32 and float64: each against a contiguous float64
    # array of the same values with time last. The target is 1.2x at most.
    field = np.cumsum(np.random.default_rng(4).standard_normal((2000, 10957)), axis=1)
    layouts = {
        "float64, time last": (field, -1),
        "float32, time last": (field.astype(np.float32), -1),
        "float64, time first": (np.ascontiguousarray(field.T), 0),
        "float32, time first": (np.ascontiguousarray(field.T.astype(np.float32)), 0),
    }
    t = rounds_of({name: lambda a=a, axis=axis: seconds(
        lambda: stationdim.higuchi_fd(a, axis=axis)) for name, (a, axis) in layouts.items()},
        rounds)
    print("2,000 series of 10,957 days in each layout (target: at most 1.2x the first):")
    for name, (a, _) in layouts.items():
        print(f"  {name:20s} {statistics.median(t[name]) * 1e3:8.1f} ms  "
              f"{median_ratio(t, name, 'float64, time last'):5.2f}x  "
              f"(input {a.nbytes / 2**20:.0f} MiB, the core's tile of series at most 8 MiB)")

    per_year_figures(rounds)

    large = years(80000, seed=3)
    counts = (1, 2, 4, 8)
    pools = {n: ThreadPoolExecutor(n) for n in counts}
    slices = {n: np.array_split(large, n) for n in counts}
    t = rounds_of({n: lambda n=n: seconds(lambda: list(pools[n].map(stationdim.higuchi_fd,
                                                                       slices[n])))
                   for n in counts}, rounds)
    print("threads over one batch of 80,000 series of 365 values:")
    for n in counts:
        print(f"  {n} thread{'s' if n > 1 else ' '} {statistics.median(t[n]) * 1e3:8.1f} ms  "
              f"{median_ratio(t, 1, n):5.2f}x one thread")
    for pool in pools.values():
        pool.shutdown()


if __name__ == "__main__":
    main()
