#!/usr/bin/env python3
"""The README's "From Python" example, end to end:

    examples/python/notebook.py [OUTPUT.png]     (default: docs/images/field_map.png)

1. one station's per-year dimensions from a CSV file read with pandas (the
   CSV is made here from the sample archive's station 7004);
2. a gridded field in NetCDF (made here: 40 x 60 cells of ten years of daily
   values whose roughness varies across the grid), opened chunked with
   xarray, estimated on a Dask cluster of two worker processes, and drawn
   as a map with matplotlib.
"""
import os
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
import xarray as xr  # noqa: E402
from dask.distributed import Client, LocalCluster  # noqa: E402

import stationdim  # noqa: E402
import stationdim.xarray  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def station_csv(folder):
    """Station 7004 of the sample archive as date,tmax lines."""
    records = np.loadtxt(os.path.join(ROOT, "examples", "archive", "F7004v4.m02"))
    dates = pd.to_datetime(pd.DataFrame(
        {"year": records[:, 1], "month": records[:, 2], "day": records[:, 3]}))
    path = os.path.join(folder, "station.csv")
    pd.DataFrame({"date": dates, "tmax": records[:, 7]}).to_csv(path, index=False)
    return path


def field_netcdf(folder):
    """Ten years of daily values on a 40 x 60 grid: a random walk whose
    day-to-day noise fades from the south-west to the north-east."""
    rng = np.random.default_rng(42)
    time = pd.date_range("2001-01-01", "2010-12-31", freq="D")
    lat, lon = np.linspace(35, 70, 40), np.linspace(-10, 40, 60)
    weight = ((lat[:, None] - 35) / 35 + (lon[None, :] + 10) / 50) / 2
    noise = rng.standard_normal((time.size, lat.size, lon.size))
    walk = np.cumsum(rng.standard_normal(noise.shape), axis=0) * 0.05
    values = (1 - weight) ** 3 * noise + walk
    field = xr.DataArray(values, dims=("time", "lat", "lon"),
                         coords={"time": time, "lat": lat, "lon": lon}, name="t2m")
    path = os.path.join(folder, "t2m.nc")
    field.to_dataset().to_netcdf(path)
    return path


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "docs", "images",
                                                                "field_map.png")
    with tempfile.TemporaryDirectory() as folder:
        # 1. One station from CSV: the dimension of every year.
        csv = station_csv(folder)
        station = pd.read_csv(csv, parse_dates=["date"], index_col="date")["tmax"]
        years = stationdim.per_year(station)
        print(years.head())

        # 2. A gridded field from NetCDF on a Dask cluster.
        nc = field_netcdf(folder)
        with LocalCluster(n_workers=2, threads_per_worker=2, dashboard_address=None) as cluster, \
                Client(cluster):
            field = xr.open_dataset(nc, chunks={"time": -1, "lat": 10})["t2m"]
            dimension = stationdim.xarray.higuchi_fd(field).compute()
            per_year = stationdim.xarray.per_year(field).mean("year").compute()

        figure, axes = plt.subplots(1, 2, figsize=(10, 3.6), constrained_layout=True)
        for ax, data, title in ((axes[0], dimension, "the whole series"),
                                (axes[1], per_year, "mean of the yearly dimensions")):
            mesh = data.plot.pcolormesh(ax=ax, x="lon", y="lat", vmin=1.45, vmax=2.0,
                                        cmap="viridis", add_colorbar=False)
            ax.set_title(f"Higuchi dimension: {title}")
        figure.colorbar(mesh, ax=axes, label="fractal dimension")
        figure.savefig(output, dpi=90)
        print(f"wrote {output}")


if __name__ == "__main__":
    main()
