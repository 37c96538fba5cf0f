"""The trend of a station's yearly dimensions, from the suite's C++ core."""

import warnings
from collections import namedtuple

import numpy as np

from . import _core

Trend = namedtuple("Trend", "slope_per_decade slope_low slope_high p_value years")
Trend.__doc__ = """The trend of yearly dimensions, as dimsummary --trend gives it.

slope_per_decade: the Theil-Sen slope (the median of the slopes of every pair
of years) per ten years; slope_low, slope_high: its 95 % interval (Sen,
1968); p_value: the two-sided p-value of the Mann-Kendall test, with the
correction for ties and without one for continuity; years: the years with a
dimension. Serial correlation of the years makes p_value too small. Every
float is NaN for fewer than 10 years with a dimension."""


class UndefinedTrendWarning(UserWarning):
    """Too few years with a dimension for a trend: it is NaN."""


def _core_trend(x, y):
    if np.any(np.diff(x) <= 0):
        raise ValueError("the years must be in order, each once, as per_year gives them")
    return _core.trend(x.tolist(), y.tolist())


def _field_trend(years, dim):
    """The trend of every series of a DataArray of yearly dimensions along
    dim, as a Dataset of the Trend's fields over the other dimensions."""
    import xarray as xr

    years = years.compute().transpose(..., dim)
    x = np.asarray(years[dim].values, dtype=np.float64)
    rows = np.asarray(years.values, dtype=np.float64).reshape(-1, x.size)
    fields = {name: np.full(rows.shape[0], np.nan) for name in Trend._fields}
    undefined = []
    for i, y in enumerate(rows):
        result = _core_trend(x, y)
        for name in Trend._fields[:-1]:
            fields[name][i] = result[name]
        fields["years"][i] = result["years"]
        if result["undefined"]:
            undefined.append((i, result["undefined"]))
    shape = years.shape[:-1]
    others = years.isel({dim: 0}, drop=True)
    if undefined:
        i, reason = undefined[0]
        where = ", ".join(f"{d}={others[d].values[p]!s}" if d in others.coords else f"{d}={p}"
                          for d, p in zip(others.dims, np.unravel_index(i, shape)))
        more = f" (and {len(undefined) - 1} more of {rows.shape[0]})" if len(undefined) > 1 else ""
        warnings.warn(f"{where or 'the series'}: {reason}{more}", UndefinedTrendWarning,
                      stacklevel=3)
    data = {name: (others.dims, values.reshape(shape)) for name, values in fields.items()}
    data["years"] = (others.dims, fields["years"].reshape(shape).astype(np.int64))
    result = xr.Dataset(data, coords=others.coords)
    result["slope_per_decade"].attrs = {"long_name": "Theil-Sen slope of the yearly dimension",
                                        "units": "1 per decade"}
    result["p_value"].attrs = {"long_name": "Mann-Kendall two-sided p-value"}
    return result


def trend(years, dim="year"):
    """The trend of the yearly dimensions `years`: a Series from per_year
    (indexed by year), a DataFrame from per_year(..., fit=True), or a
    DataArray from stationdim.xarray.per_year, whose every series along
    dim (each station's, say) gets its own.

    Years whose dimension is NaN are left out. Returns a Trend, or for a
    DataArray an xarray.Dataset of the Trend's fields over its other
    dimensions and coordinates; with fewer than 10 years with a dimension
    a trend's floats are NaN, with an UndefinedTrendWarning (one for a
    DataArray, naming its first such series).
    """
    if hasattr(years, "dims") and hasattr(years, "coords"):
        if dim not in years.dims:
            raise ValueError(f"the DataArray has no dimension {dim!r}; its dimensions: "
                             f"{years.dims}")
        return _field_trend(years, dim)
    if hasattr(years, "columns"):
        if not {"year", "dimension"} <= set(years.columns):
            raise ValueError("a DataFrame of per_year(..., fit=True), with columns year and "
                             "dimension, is wanted")
        x, y = years["year"].to_numpy(np.float64), years["dimension"].to_numpy(np.float64)
    elif hasattr(years, "index"):
        x = np.asarray(years.index, dtype=np.float64)
        y = years.to_numpy(dtype=np.float64)
    else:
        raise TypeError(f"a Series from per_year is wanted, not {type(years).__name__}")
    result = _core_trend(x, y)
    if result["undefined"]:
        warnings.warn(result["undefined"], UndefinedTrendWarning, stacklevel=2)
    return Trend(result["slope_per_decade"], result["slope_low"], result["slope_high"],
                 result["p_value"], result["years"])
