#!/usr/bin/python3
"""A gridded field on Dask: stationdim.xarray.higuchi_fd over NetCDF files
and a Zarr store of daily float32 values, against the bare estimator.

    bench/field_bench.py [--lat 200] [--lon 100] [--years 30] [--rows 10] [--workers 1,8]

Builds the release module (preset "bench"), makes the field once (cached
under build/bench/), then prints cells a second:
- the bare estimator: stationdim.higuchi_fd on the field in memory, time
  first as NetCDF gives it, on one core, the best of three;
- the field read lazily (chunks of the whole time axis and `rows`
  latitudes) from three files: NetCDF as a download has it (time first,
  no chunks on disk), NetCDF chunked on disk by whole series of 10
  latitudes, and a Zarr store chunked the same way;
- each computed on a local cluster of 1 and of 8 worker processes with one
  thread each, first in the environment Dask gives its workers, then with
  huge pages for their memory, as the guide in docs/python.md recommends;
  with each figure's ratio to the bare estimator and to one worker, beside
  the targets for the recommended files and workers: one worker at least
  0.6 of the bare estimator, eight at least 5 times one.

It runs with the system's /usr/bin/python3, the interpreter the build makes
the package for.
"""
import argparse
import os
import time

from python_bench import BUILD, build  # the release build, and its package on the path


def field(lat, lon, years):
    """The field's NetCDF files, plain and chunked on disk, and its Zarr
    store, made once: a seasonal cycle, a random walk and noise, float32,
    time first."""
    import numpy as np
    import pandas as pd
    import xarray as xr

    name = os.path.join(BUILD, f"field-{lat}x{lon}x{years}")
    netcdf, chunked, store = name + ".nc", name + "-chunked.nc", name + ".zarr"
    if all(os.path.exists(f) for f in (netcdf, chunked, os.path.join(store, ".zmetadata"))):
        return netcdf, chunked, store
    print(f"making the field {lat} x {lon} cells x {years} years ...", flush=True)
    days = pd.date_range("1981-01-01", periods=round(years * 365.25), freq="D")
    rng = np.random.default_rng(7)
    values = np.empty((days.size, lat, lon), dtype=np.float32)
    walk = np.zeros((lat, lon))
    season = 10 * np.sin(2 * np.pi * np.arange(days.size) / 365.25)
    for t in range(days.size):
        walk += 0.3 * rng.standard_normal((lat, lon))
        values[t] = season[t] + walk + rng.standard_normal((lat, lon))
    da = xr.DataArray(values, dims=("time", "lat", "lon"),
                      coords={"time": days, "lat": np.linspace(-60, 60, lat),
                              "lon": np.linspace(0, 360, lon, endpoint=False)}, name="t2m")
    da.to_dataset().to_netcdf(netcdf)
    da.to_dataset().to_netcdf(chunked, encoding={"t2m": {"chunksizes": (days.size, 10, lon)}})
    da.chunk({"time": -1, "lat": 10}).to_dataset().to_zarr(store, mode="w", consolidated=True)
    return netcdf, chunked, store


def rate(cells, seconds):
    return cells / seconds


def main():
    parser = argparse.ArgumentParser()
    # 200 latitudes in chunks of 10, as the guide has them: 20 tasks, so that
    # eight workers have work to share out (ten tasks make eight wait on two).
    parser.add_argument("--lat", type=int, default=200)
    parser.add_argument("--lon", type=int, default=100)
    parser.add_argument("--years", type=int, default=30)
    parser.add_argument("--rows", type=int, default=10)
    parser.add_argument("--workers", default="1,8")
    args = parser.parse_args()
    build()
    import warnings

    import dask
    import distributed
    import xarray as xr

    import stationdim
    import stationdim.xarray

    warnings.simplefilter("ignore")
    netcdf, chunked, store = field(args.lat, args.lon, args.years)
    cells = args.lat * args.lon
    with xr.open_dataset(netcdf) as opened:
        values = opened["t2m"].values
    # The best of three, as for the clusters.
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        stationdim.higuchi_fd(values, axis=0, missing="gap")
        best = min(best, time.perf_counter() - start)
    bare = rate(cells, best)
    del values
    print(f"field: {cells} cells x {args.years} years of daily float32, chunks of "
          f"{args.rows} latitudes")
    print(f"  bare estimator, in memory, one core: {bare:10.0f} cells/s")
    chunks = {"time": -1, "lat": args.rows}
    sources = {
        "NetCDF, no chunks on disk": lambda: xr.open_dataset(netcdf, chunks=chunks),
        "NetCDF, chunked on disk": lambda: xr.open_dataset(chunked, chunks=chunks),
        "Zarr, chunked on disk": lambda: xr.open_zarr(store, consolidated=True, chunks=chunks),
    }
    # The environment Dask's nanny gives its workers, and the same with huge
    # pages for the memory a worker's reads take (glibc 2.35 on).
    environments = {"Dask's own": {}, "huge pages": {"GLIBC_TUNABLES": "glibc.malloc.hugetlb=1"}}
    for environment, variables in environments.items():
        environ = dict(dask.config.get("distributed.nanny.pre-spawn-environ"), **variables)
        print(f"  workers' environment: {environment}")
        one = {}
        for workers in (int(w) for w in args.workers.split(",")):
            with dask.config.set({"distributed.nanny.pre-spawn-environ": environ}), \
                    distributed.LocalCluster(n_workers=workers, threads_per_worker=1,
                                             processes=True, dashboard_address=":0") as cluster, \
                    distributed.Client(cluster) as client:
                for source, opener in sources.items():
                    best = float("inf")
                    for _ in range(3):
                        with opener() as opened:
                            lazy = stationdim.xarray.higuchi_fd(opened["t2m"], missing="gap")
                            start = time.perf_counter()
                            client.compute(lazy, sync=True)
                            best = min(best, time.perf_counter() - start)
                    cells_a_second = rate(cells, best)
                    one.setdefault(source, cells_a_second)
                    recommended = variables and source != "NetCDF, no chunks on disk"
                    if workers == 1:
                        against = "target 0.6 of the bare estimator" if recommended else ""
                    else:
                        against = f"{cells_a_second / one[source]:.1f}x one worker" + (
                            ", target 5x" if recommended else "")
                    print(f"    {source:26s} {workers} worker{'s' if workers > 1 else ' '}: "
                          f"{cells_a_second:8.0f} cells/s  {cells_a_second / bare:5.2f} of the "
                          f"bare estimator" + (f" ({against})" if against else ""))

if __name__ == "__main__":
    main()
