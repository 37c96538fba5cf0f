"""Dated series: the dimension of every year run, as peryeardim computes it."""

import numpy as np

from . import _arrays, _core


def year_runs(years):
    """The year runs of a series, one year a sample: (run years, run lengths).

    A year run is a maximal stretch of consecutive samples of the same year;
    a year that comes back after another opens a new run, as in a station
    record file. Nothing is sorted or merged.
    """
    years = np.asarray(years, dtype=np.float64)
    missing = np.flatnonzero(np.isnan(years))
    if missing.size:
        raise ValueError(f"the date at position {missing[0]} is missing (NaT)")
    return _core.year_runs(np.ascontiguousarray(years))


def _dated_values(series):
    """The values and the years of a pandas Series with a DatetimeIndex
    (or any index with a .year) or of a one-dimensional xarray DataArray
    with a time coordinate."""
    if hasattr(series, "dims") and hasattr(series, "coords"):  # an xarray DataArray
        if len(series.dims) != 1:
            raise ValueError(
                f"a one-dimensional DataArray is wanted, not one of dims {series.dims}: "
                "stationdim.xarray.per_year takes fields"
            )
        dim = series.dims[0]
        try:
            times = series[dim].dt
            dates = (times.year.values, times.month.values, times.day.values)
        except (AttributeError, TypeError):
            raise TypeError(f"the DataArray's coordinate {dim!r} must hold dates") from None
        return series.values, dates
    index = getattr(series, "index", None)
    years = getattr(index, "year", None)
    if years is None or not hasattr(series, "to_numpy"):
        raise TypeError(
            "a pandas Series with a DatetimeIndex or an xarray DataArray with a time "
            f"coordinate is wanted, not {type(series).__name__}"
        )
    dates = tuple(np.asarray(getattr(index, part), dtype=np.float64)
                  for part in ("year", "month", "day"))
    return series.to_numpy(), dates


def per_year(series, kmax=_arrays.DEFAULT_KMAX, missing="zero", missing_codes=(), min_valid=0,
             limit=1000):
    """Higuchi's fractal dimension of every year of a dated series, as peryeardim.

    Parameters
    ----------
    series : pandas.Series or xarray.DataArray
        The values in time order: a Series with a DatetimeIndex (or any index
        with a .year, such as a PeriodIndex), or a one-dimensional DataArray
        with a time coordinate.
    kmax : int, default 30
        The largest interval k, from 2 to 10000; a year of N < 2 kmax values
        uses N/2 - 1, with a KmaxLoweredWarning naming the year.
    missing : {"zero", "drop", "raise"}, default "zero"
        By default the archive's value rule applies, as in peryeardim: a
        missing value counts as 0 and stays in its year. "drop" leaves the
        missing values out of their year, as peryeardim --drop-missing;
        "raise" makes any value that is not a finite number an error.
    missing_codes : sequence of numbers, default ()
        Values that mean missing, as peryeardim --missing=LIST. A value
        beyond +-limit, NaN included, is missing too.
    min_valid : number or "wmo", default 0
        A year in which fewer than this percentage of the values are valid
        gets no estimate (NaN, with an UndefinedDimensionWarning that says how
        many were), as peryeardim --min-valid=P. Counted before dropping.
        "wmo" applies the WMO guides' rule month by month, from the dates of
        the index, as peryeardim --min-valid=wmo.
    limit : number, default 1000
        Values beyond +-limit are missing, as peryeardim --limit=L (inf for
        none); pressure in hPa, say, needs more than the default.

    Returns
    -------
    pandas.Series
        The dimension of every year run, indexed by year (named "year"), in
        the order of the series. A year run is a maximal stretch of
        consecutive values of the same year: the values are not sorted, and
        a year that comes back after another is a run of its own, as in a
        station record file. An undefined estimate is NaN with an
        UndefinedDimensionWarning naming the year; so is a year that keeps
        no valid value under "drop".

    The numbers are those of peryeardim on the same values in the same
    order with the same options, bit for bit: the same C++ estimator, value
    rule and year-run rule.
    """
    import pandas as pd

    rule = _arrays.value_rule(missing_codes, limit, min_valid)
    values, (years, months, days) = _dated_values(series)
    run_years, lengths = year_runs(years)
    if rule.pop("wmo", False):
        rule.update(run_years=run_years.tolist(), months=np.asarray(months, float).tolist(),
                    days=np.asarray(days, float).tolist())
    result = _arrays.estimate_along(
        values, kmax, -1, missing, run_lengths=lengths, stacklevel=2,
        names=lambda i: f"the year {run_years[i]:g}", rule=rule,
    )
    index = pd.Index(run_years.astype(np.int64), name="year")
    return pd.Series(result["dimension"], index=index, name="dimension")
