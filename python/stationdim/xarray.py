"""Fields: Higuchi's dimension of every series of an xarray DataArray, on Dask.

    import stationdim.xarray
    field = xarray.open_dataset("t2m.nc", chunks={"time": -1, "lat": 20})["t2m"]
    fd = stationdim.xarray.higuchi_fd(field)        # lazy on a chunked field
    years = stationdim.xarray.per_year(field)       # dims (..., "year")
    fd.compute()                                    # on the Client's cluster

Both go through xarray.apply_ufunc with dask="parallelized": a chunked
DataArray stays lazy, each chunk is estimated by the C++ core on a Dask
worker with the same bits as one numpy call, and the other coordinates are
kept. The time dimension must be one chunk (chunks={"time": -1}); any chunks
across it. Importing this module also gives every DataArray the accessor
da.stationdim.higuchi_fd() and da.stationdim.per_year().

Warnings about single series (kmax lowered, undefined estimates) are issued
where a chunk is computed: on a cluster, in the workers' logs.
"""

import re

import numpy as np
import xarray as xr

from . import _arrays, _years

_METHOD = "Higuchi (1988): least-squares slope of ln(1/L(k)) against ln k, k = 1 .. kmax"


class _SeriesNames:
    """Names of the series of a block of a field by their coordinates
    ("lat=2.5, lon=10.0"), from the positions of the block's series along
    each other dimension of the field, which apply_ufunc hands each block
    beside its samples."""

    def __init__(self, labels, positions, shape):
        self.labels = labels  # (dim, its coordinate's values), the field's other dims in order
        self.positions = [np.broadcast_to(p, shape).ravel() for p in positions]

    def series(self, i):
        return ", ".join(f"{dim}={_label(values[p[i]])}"
                         for (dim, values), p in zip(self.labels, self.positions))


_MIDNIGHT = re.compile(r"^(-?\d+-\d\d-\d\d)[T ]00:00:00(\.0*)?$")


def _label(value):
    """A coordinate's value as a name shows it: a date at midnight as its day."""
    text = str(value)
    midnight = _MIDNIGHT.match(text)
    return midnight.group(1) if midnight else text


def _block_names(block, positions, labels):
    return _SeriesNames(labels, positions, block.shape[:-1])


def _dimension_block(block, *positions, kmax, missing, labels, times):
    names = _block_names(block, positions, labels)
    result = _arrays.estimate_along(
        block, kmax, -1, missing, stacklevel=2,
        names=lambda i: f"the series at {names.series(i)}",
        where=lambda place: _sample_place(names, block.shape, place, times),
    )
    return result["dimension"][..., 0]


def _sample_place(names, shape, place, times):
    series = int(np.ravel_multi_index(place[:-1], shape[:-1])) if len(shape) > 1 else 0
    where = names.series(series)
    return f"at {where + ', ' if where else ''}time={_label(times[place[-1]])}"


def _year_block(block, *positions, run_lengths, kmax, missing, run_years, rule, labels, times):
    names = _block_names(block, positions, labels)
    runs = len(run_years)
    result = _arrays.estimate_along(
        block, kmax, -1, missing, run_lengths=run_lengths, stacklevel=2,
        names=lambda i: f"the year {run_years[i % runs]:g} at {names.series(i // runs)}",
        rule=rule, where=lambda place: _sample_place(names, block.shape, place, times),
    )
    return result["dimension"]


def _ufunc(function, da, dim, output_core_dims, kwargs, **more):
    """apply_ufunc of `function` over da with dim last, the positions of each
    series along the other dims handed in beside it, for names."""
    others = [d for d in da.dims if d != dim]
    positions = [xr.DataArray(np.arange(da.sizes[d]), dims=[d]) for d in others]
    labels = [(d, np.asarray(da[d].values) if d in da.coords else np.arange(da.sizes[d]))
              for d in others]
    kwargs = dict(kwargs, labels=labels, times=np.asarray(da[dim].values)
                  if dim in da.coords else np.arange(da.sizes[dim]))
    return xr.apply_ufunc(
        function, da, *positions,
        input_core_dims=[[dim]] + [[] for _ in positions],
        output_core_dims=output_core_dims,
        kwargs=kwargs,
        dask="parallelized",
        output_dtypes=[np.float64],
        **more,
    )


def _attributes(kmax, what):
    return {"long_name": what, "units": "1", "method": _METHOD, "kmax": kmax}


def _check(da, dim, kmax, missing):
    if not isinstance(da, xr.DataArray):
        raise TypeError(f"an xarray DataArray is wanted, not {type(da).__name__}")
    if dim not in da.dims:
        raise ValueError(f"the DataArray has no dimension {dim!r}; its dimensions: {da.dims}")
    _arrays.missing_mode(missing)
    return _arrays.check_kmax(kmax)


def higuchi_fd(da, dim="time", kmax=_arrays.DEFAULT_KMAX, missing="raise"):
    """Higuchi's fractal dimension of every series of a DataArray along dim.

    The result has the dimensions and coordinates of da without dim, and
    attributes that say what it is (long_name, method, kmax). For a chunked
    (Dask) DataArray it is lazy; dim must be a single chunk. kmax and missing
    are as in stationdim.higuchi_fd, and so are the bits.
    """
    kmax = _check(da, dim, kmax, missing)
    result = _ufunc(_dimension_block, da, dim, [[]], {"kmax": kmax, "missing": missing})
    result.attrs = _attributes(kmax, "fractal dimension")
    return result.rename("dimension")


def per_year(da, dim="time", kmax=_arrays.DEFAULT_KMAX, missing="gap", missing_codes=(),
             min_valid=0, limit=1000):
    """Higuchi's fractal dimension of every year of every series of a DataArray.

    dim must hold dates (numpy datetime64 or cftime, in any of its calendars),
    sorted, each once. The result replaces dim by a dimension "year", one
    entry a year, with the years as its coordinate, and keeps the other
    coordinates. Each series gives the bits of stationdim.per_year on it with
    the same options (missing, missing_codes, min_valid, limit): by default
    a missing value (NaN, beyond +-1000) keeps its place as a gap, as
    peryeardim --gaps, and on a daily dim the days absent within its years
    are gaps too; missing="zero" is the archive's rule of a default
    peryeardim. For a chunked DataArray the result is lazy; dim must be a
    single chunk. A warning or an error about one series names it by its
    coordinates.
    """
    kmax = _check(da, dim, kmax, missing)
    rule = _arrays.value_rule(missing_codes, limit, min_valid)
    index = da.indexes.get(dim)
    if index is None or getattr(index, "year", None) is None:
        raise TypeError(f"the coordinate {dim!r} must hold dates")
    _years.check_time_order(index, f"the coordinate {dim!r}")
    days, _ = _years.complete_days(index, None, missing)
    if len(days) != len(index):
        da = da.reindex({dim: days})
        index = days
    run_years, run_lengths = _years.year_runs(np.asarray(index.year, dtype=np.float64))
    if rule.pop("wmo", False):
        rule.update(run_years=run_years.tolist(),
                    months=np.asarray(index.month, float).tolist(),
                    days=np.asarray(index.day, float).tolist(),
                    calendar=_years.calendar_of(index))
    result = _ufunc(
        _year_block, da, dim, [["year"]],
        {"run_lengths": run_lengths.tolist(), "kmax": kmax, "missing": missing,
         "run_years": run_years, "rule": rule},
        dask_gufunc_kwargs={"output_sizes": {"year": len(run_lengths)}},
    )
    result = result.assign_coords(year=run_years.astype(np.int64))
    result.attrs = _attributes(kmax, "fractal dimension of each year")
    return result.rename("dimension")


@xr.register_dataarray_accessor("stationdim")
class StationdimAccessor:
    """da.stationdim.higuchi_fd(...) and da.stationdim.per_year(...)."""

    def __init__(self, da):
        self._da = da

    def higuchi_fd(self, dim="time", kmax=_arrays.DEFAULT_KMAX, missing="raise"):
        """As stationdim.xarray.higuchi_fd(da, ...)."""
        return higuchi_fd(self._da, dim=dim, kmax=kmax, missing=missing)

    def per_year(self, dim="time", kmax=_arrays.DEFAULT_KMAX, missing="gap", **rule):
        """As stationdim.xarray.per_year(da, ...)."""
        return per_year(self._da, dim=dim, kmax=kmax, missing=missing, **rule)
