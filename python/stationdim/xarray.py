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

import numpy as np
import xarray as xr

from . import _arrays, _years

_METHOD = "Higuchi (1988): least-squares slope of ln(1/L(k)) against ln k, k = 1 .. kmax"


def _dimension_block(block, kmax, missing):
    return np.asarray(_arrays.higuchi_fd(block, kmax=kmax, axis=-1, missing=missing))


def _year_block(block, run_lengths, kmax, missing, run_years, rule):
    result = _arrays.estimate_along(
        block, kmax, -1, missing, run_lengths=run_lengths, stacklevel=2,
        names=lambda i: f"the year {run_years[i % len(run_years)]:g} of a series", rule=rule,
    )
    return result["dimension"]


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
    result = xr.apply_ufunc(
        _dimension_block, da,
        input_core_dims=[[dim]],
        kwargs={"kmax": kmax, "missing": missing},
        dask="parallelized",
        output_dtypes=[np.float64],
    )
    result.attrs = _attributes(kmax, "fractal dimension")
    return result.rename("dimension")


def per_year(da, dim="time", kmax=_arrays.DEFAULT_KMAX, missing="zero", missing_codes=(),
             min_valid=0, limit=1000):
    """Higuchi's fractal dimension of every year run of every series of a DataArray.

    dim must hold dates (numpy datetime64 or cftime). The result replaces dim
    by a dimension "year", one entry a year run, with the years as its
    coordinate, and keeps the other coordinates. Each series gives the bits
    of stationdim.per_year on it with the same options (missing,
    missing_codes, min_valid, limit); by default the archive's value rule
    applies (beyond +-1000 or NaN counts as 0), as in peryeardim. For a
    chunked DataArray the result is lazy; dim must be a single chunk.
    """
    kmax = _check(da, dim, kmax, missing)
    rule = _arrays.value_rule(missing_codes, limit, min_valid)
    try:
        times = da[dim].dt
        years = times.year.values
    except (AttributeError, TypeError):
        raise TypeError(f"the coordinate {dim!r} must hold dates") from None
    run_years, run_lengths = _years.year_runs(years)
    if rule.pop("wmo", False):
        rule.update(run_years=run_years.tolist(),
                    months=np.asarray(times.month.values, float).tolist(),
                    days=np.asarray(times.day.values, float).tolist())
    result = xr.apply_ufunc(
        _year_block, da,
        input_core_dims=[[dim]],
        output_core_dims=[["year"]],
        kwargs={"run_lengths": run_lengths.tolist(), "kmax": kmax, "missing": missing,
                "run_years": run_years, "rule": rule},
        dask="parallelized",
        output_dtypes=[np.float64],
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

    def per_year(self, dim="time", kmax=_arrays.DEFAULT_KMAX, missing="zero", **rule):
        """As stationdim.xarray.per_year(da, ...)."""
        return per_year(self._da, dim=dim, kmax=kmax, missing=missing, **rule)
