"""Fields: Higuchi's dimension of every series of an xarray DataArray, on Dask.

    import stationdim.xarray
    field = xarray.open_dataset("t2m.nc", chunks={"time": -1, "lat": 20})["t2m"]
    fd = stationdim.xarray.higuchi_fd(field)        # lazy on a chunked field
    years = stationdim.xarray.per_year(field)       # dims (..., "year")
    fd.compute()                                    # on the Client's cluster

A chunked DataArray stays lazy: its blocks go, as stored, through Dask's
map_blocks, each estimated by the C++ core on a Dask worker with the same
bits as one numpy call; an array in memory goes through xarray.apply_ufunc.
Either way the other coordinates are kept. The time dimension must be one chunk (chunks={"time": -1}); any chunks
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


def _year_block(block, *arrays, flagged, run_lengths, kmax, missing, run_years, rule, labels,
                times):
    present, positions = (arrays[0], arrays[1:]) if flagged else (None, arrays)
    names = _block_names(block, positions, labels)
    runs = len(run_years)
    result = _arrays.estimate_along(
        block, kmax, -1, missing, run_lengths=run_lengths, stacklevel=2,
        names=lambda i: f"the year {run_years[i % runs]:g} at {names.series(i // runs)}",
        rule=rule, where=lambda place: _sample_place(names, block.shape, place, times),
        present=present,
    )
    return result["dimension"]


def _record_year_block(block, present, years, *positions, all_years, kmax, missing, rule, labels,
                       times):
    """The dimensions of the years of every series of a block whose samples
    are records with a year each, on the axis all_years: each series' own
    year runs, of its recorded samples."""
    names = _block_names(block, positions, labels)
    out = np.full(block.shape[:-1] + (len(all_years),), np.nan)
    rows = block.reshape(-1, block.shape[-1])
    flags = np.broadcast_to(present, block.shape).reshape(rows.shape)
    row_years = np.broadcast_to(years, block.shape).reshape(rows.shape)
    for i, (row, kept) in enumerate(zip(rows, flags)):
        run_years, run_lengths = _years.year_runs(row_years[i][kept])
        where = f"at {names.series(i)}" if names.labels else "of the series"
        _check_years_once(run_years, where)
        if not len(run_years):
            continue
        result = _arrays.estimate_along(
            row[kept], kmax, -1, missing, run_lengths=run_lengths, stacklevel=2,
            names=lambda r, years_=run_years, where_=where: f"the year {years_[r]:g} {where_}",
            rule=rule)
        out.reshape(-1, len(all_years))[i, np.searchsorted(all_years, run_years)] = \
            result["dimension"].reshape(-1)
    return out


def _check_years_once(run_years, where):
    seen = set()
    for year in run_years:
        if year in seen:
            raise ValueError(f"the year {year:g} {where} comes back after another year: its "
                             "records are two year runs, which one year axis cannot hold")
        seen.add(year)


def _ufunc(function, da, dim, output_core_dims, kwargs, along=(), **more):
    """apply_ufunc of `function` over da with dim last, the arrays `along`
    (over dim too) next and the positions of each series along the other
    dims handed in after them, for names."""
    others = [d for d in da.dims if d != dim]
    labels = [(d, np.asarray(da[d].values) if d in da.coords else np.arange(da.sizes[d]))
              for d in others]
    kwargs = dict(kwargs, labels=labels, times=np.asarray(da[dim].values)
                  if dim in da.coords else np.arange(da.sizes[dim]))
    if da.chunks is not None and not along:
        return _map_blocks(function, da, dim, others, output_core_dims, kwargs, **more)
    positions = [xr.DataArray(np.arange(da.sizes[d]), dims=[d]) for d in others]
    return xr.apply_ufunc(
        function, da, *along, *positions,
        input_core_dims=[[dim]] * (1 + len(along)) + [[] for _ in positions],
        output_core_dims=output_core_dims,
        kwargs=kwargs,
        dask="parallelized",
        output_dtypes=[np.float64],
        **more,
    )


def _map_blocks(function, da, dim, others, output_core_dims, kwargs, dask_gufunc_kwargs=None):
    """The same for a chunked DataArray, block by block with Dask's
    map_blocks, each block handed to `function` as it is stored, its
    series' positions from the block's place: apply_ufunc's blockwise
    concatenation copies every block first."""
    import dask.array as dsa

    data = da.transpose(*others, dim).data
    if len(data.chunks[-1]) != 1:
        raise ValueError(f"the dimension {dim!r} consists of multiple chunks, but must be one: "
                         f"give chunks={{{dim!r}: -1}}, "
                         "any chunks across the other dimensions")
    out = output_core_dims[0]
    sizes = (dask_gufunc_kwargs or {}).get("output_sizes", {})

    def block(samples, block_info=None):
        where = block_info[0]["array-location"][:-1]
        count = len(where)
        positions = [np.arange(start, stop).reshape([-1 if k == axis else 1 for k in range(count)])
                     for axis, (start, stop) in enumerate(where)]
        result = function(samples, *positions, **kwargs)
        return result if out else result[..., None]

    # The series axis is kept (one estimate long where none replaces it):
    # an axis dropped is one Dask concatenates, a copy of every block.
    chunks = data.chunks[:-1] + ((sizes[out[0]] if out else 1,),)
    result = dsa.map_blocks(block, data, chunks=chunks, dtype=np.float64)
    if not out:
        result = result[..., 0]
    coords = {name: coord for name, coord in da.coords.items() if dim not in coord.dims}
    return xr.DataArray(result, dims=others + list(out), coords=coords)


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


def _recorded(da, dim):
    """The coordinate "recorded" of da, which open_archive gives: the
    samples each series has; None where da has none."""
    flags = da.coords.get("recorded")
    if flags is None:
        return None
    if flags.dtype != bool or dim not in flags.dims:
        raise TypeError(f"the coordinate 'recorded' must be boolean along {dim!r}, as "
                        "open_archive gives it")
    return flags.reset_coords(drop=True).broadcast_like(da).transpose(*da.dims)


def _record_years(da, dim, flags, kmax, missing, rule):
    """per_year of a field whose samples along dim are records with a
    year each (the coordinate "year" over dim), as open_archive gives an
    archive whose records carry no dates."""
    years = da.coords.get("year")
    if years is None or dim not in years.dims:
        raise TypeError(f"the coordinate {dim!r} must hold dates, or da a coordinate 'year' "
                        f"along {dim!r}")
    if rule.pop("wmo", False):
        raise ValueError("min_valid='wmo' needs dates; the records carry years alone")
    years = years.reset_coords(drop=True).broadcast_like(da).transpose(*da.dims)
    if flags is None:
        flags = xr.ones_like(years, dtype=bool)
    all_years = np.unique(np.asarray(years.where(flags).values, dtype=np.float64))
    all_years = all_years[~np.isnan(all_years)]
    return _ufunc(
        _record_year_block, da.drop_vars(["year", "recorded"], errors="ignore"), dim, [["year"]],
        {"all_years": all_years, "kmax": kmax, "missing": missing, "rule": rule},
        along=(flags, years), dask_gufunc_kwargs={"output_sizes": {"year": len(all_years)}},
    ), all_years


def per_year(da, dim="time", kmax=_arrays.DEFAULT_KMAX, missing="gap", missing_codes=(),
             min_valid=0, limit=_arrays.VALUE_LIMIT):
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
    if isinstance(da, xr.Dataset):
        if "value" not in da.data_vars:
            raise ValueError("a Dataset of open_archive, with the variable 'value', is wanted; "
                             "give any other field as its DataArray")
        da = da["value"]
        if dim == "time" and "time" not in da.dims and "record" in da.dims:
            dim = "record"
    kmax = _check(da, dim, kmax, missing)
    rule = _arrays.value_rule(missing_codes, limit, min_valid)
    flags = _recorded(da, dim)
    index = da.indexes.get(dim)
    if not _years.holds_dates(index):
        result, all_years = _record_years(da, dim, flags, kmax, missing, rule)
        return _year_result(result, all_years, kmax)
    _years.check_time_order(index, f"the coordinate {dim!r}")
    if flags is not None:
        # Each series has the samples flagged; a date none has is of none.
        da = da.reset_coords("recorded", drop=True)
    else:
        days, _ = _years.complete_days(index, None, missing)
        if len(days) != len(index):
            da = da.reindex({dim: days})
            index = days
    run_years, run_lengths = _years.year_runs(_years.index_years(index))
    if rule.pop("wmo", False):
        rule.update(run_years=run_years.tolist(),
                    months=np.asarray(index.month, float).tolist(),
                    days=np.asarray(index.day, float).tolist(),
                    calendar=_years.calendar_of(index))
    result = _ufunc(
        _year_block, da, dim, [["year"]],
        {"run_lengths": run_lengths.tolist(), "kmax": kmax, "missing": missing,
         "run_years": run_years, "rule": rule, "flagged": flags is not None},
        along=() if flags is None else (flags,),
        dask_gufunc_kwargs={"output_sizes": {"year": len(run_lengths)}},
    )
    return _year_result(result, run_years, kmax)


def _year_result(result, run_years, kmax):
    whole = np.all(run_years == np.floor(run_years))
    result = result.assign_coords(year=run_years.astype(np.int64) if whole else run_years)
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
