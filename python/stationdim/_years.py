"""Dated series: the dimension of every year run, as peryeardim computes it."""

import numpy as np

from . import _arrays, _core


def holds_dates(index):
    """Whether an index has a year for each entry (a DatetimeIndex, a
    CFTimeIndex, a PeriodIndex...), asked of its type: the years themselves
    take a pass over the dates."""
    return index is not None and hasattr(type(index), "year")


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


def index_years(index):
    """The year of every date of a sorted index, as float64. For a
    DatetimeIndex without a time zone, from where each of its years starts:
    a search a year, where the date field takes a pass over every date."""
    import pandas as pd

    if not (isinstance(index, pd.DatetimeIndex) and index.tz is None and len(index) > 0):
        return np.asarray(index.year, dtype=np.float64)
    stamps = np.asarray(index.as_unit("ns").asi8 if hasattr(index, "as_unit") else index.asi8)
    years = np.arange(index[0].year, index[-1].year + 1)
    # The first instant of each year after the first, in nanoseconds.
    starts = (years[1:] - 1970).astype("datetime64[Y]").astype("datetime64[ns]").astype(np.int64)
    bounds = np.concatenate(([0], np.searchsorted(stamps, starts), [stamps.size]))
    return np.repeat(years.astype(np.float64), np.diff(bounds))


def _time_index(series):
    """The pandas index of the dates of a pandas Series (a DatetimeIndex, a
    CFTimeIndex or any index with a .year) or of a one-dimensional xarray
    DataArray with a time coordinate, and the Series' values."""
    if hasattr(series, "dims") and hasattr(series, "coords"):  # an xarray DataArray
        if len(series.dims) != 1:
            raise ValueError(
                f"a one-dimensional DataArray is wanted, not one of dims {series.dims}: "
                "stationdim.xarray.per_year takes fields"
            )
        dim = series.dims[0]
        index = series.indexes.get(dim)
        if not holds_dates(index):
            raise TypeError(f"the DataArray's coordinate {dim!r} must hold dates")
        return index, series.values
    if getattr(series, "ndim", 1) == 2 and hasattr(series, "columns"):
        raise TypeError(
            "a pandas Series is wanted, not a DataFrame: pick its column (df['tmax']), or give "
            "an xarray DataArray of many series to stationdim.xarray.per_year")
    index = getattr(series, "index", None)
    if not holds_dates(index) or not hasattr(series, "to_numpy"):
        raise TypeError(
            "a pandas Series with a DatetimeIndex or an xarray DataArray with a time "
            f"coordinate is wanted, not {type(series).__name__}"
        )
    import pandas as pd

    dtype = series.dtype
    if pd.api.types.is_extension_array_dtype(dtype) and pd.api.types.is_numeric_dtype(dtype):
        # A nullable dtype's NA is missing, as NaN is.
        return index, series.to_numpy(dtype=np.float64, na_value=np.nan)
    return index, series.to_numpy()


def calendar_of(index):
    """The calendar of an index's dates: a CFTimeIndex's own, else the
    proleptic Gregorian one of numpy and pandas."""
    return getattr(index, "calendar", None) or "proleptic_gregorian"


def check_time_order(index, what="the index"):
    """ValueError at the first date that is not after the one before it:
    year runs need the dates in order, each once."""
    absent = np.flatnonzero(np.asarray(index.isna()))
    if absent.size:
        raise ValueError(f"the date at position {absent[0]} is missing (NaT)")
    if index.is_monotonic_increasing and index.is_unique:
        return
    dates = np.asarray(index)
    later, earlier = dates[1:], dates[:-1]
    same = np.flatnonzero(later == earlier)
    back = np.flatnonzero(later < earlier)
    first = min(list(same[:1]) + list(back[:1]))
    kind = "repeats the date before it" if first in same[:1] else "comes before the date before it"
    raise ValueError(
        f"{what} must be sorted with each date once: position {first + 1} ({dates[first + 1]}) "
        f"{kind} ({dates[first]}); sort it (sort_index) or drop the duplicates first"
    )


_DAY_NS = 86_400_000_000_000


def _whole_days(index):
    """The steps of a sorted index in days, where every date is a midnight
    and every step whole days; None otherwise."""
    if len(index) < 2:
        return None
    import pandas as pd

    if isinstance(index, pd.DatetimeIndex) and index.tz is None:
        # Nanoseconds since 1970, as integers: midnights are whole days.
        # One pass, not the date fields' three.
        stamps = np.asarray(index.as_unit("ns").asi8 if hasattr(index, "as_unit") else index.asi8)
        steps = np.diff(stamps)
        if stamps[0] % _DAY_NS == 0 and np.all(steps == _DAY_NS):
            return np.ones(steps.size)  # every day from a midnight: no field to take
        if np.any(stamps % _DAY_NS != 0):
            return None
        return (steps // _DAY_NS).astype(np.float64)
    if any(np.any(np.asarray(getattr(index, part)) != 0) for part in ("hour", "minute", "second")):
        return None
    steps = np.asarray((index[1:] - index[:-1]) / np.timedelta64(1, "D"), dtype=np.float64)
    return steps if np.all(steps == np.floor(steps)) else None


def _calendar_days(index, years):
    """Every day of each of `years` in the index's calendar, as an index of its kind."""
    import pandas as pd

    calendar = getattr(index, "calendar", None)
    if calendar is None:
        days = [pd.date_range(f"{y:04d}-01-01", f"{y:04d}-12-31", freq="D") for y in years]
        return pd.DatetimeIndex(np.concatenate([d.values for d in days]))
    import xarray as xr

    days = [xr.cftime_range(f"{y:04d}-01-01", f"{y + 1:04d}-01-01", freq="D", closed="left",
                            calendar=calendar) for y in years]
    return xr.CFTimeIndex(np.concatenate([np.asarray(d) for d in days]))


def complete_days(index, values, missing):
    """A daily index (midnights, the shortest step one day) with every day of
    each year it covers, and its values, NaN on the days that were absent,
    as dimimport writes a station's years: under "gap" those days are gaps.
    Under the other modes the index is kept, and absent days, which close up
    their year, get a warning. `values` may be None, for the index alone."""
    import warnings

    import pandas as pd

    if not (isinstance(index, pd.DatetimeIndex) or hasattr(index, "calendar")):
        return index, values
    steps = _whole_days(index)
    if steps is None or steps.min() != 1 or steps.max() == 1:
        return index, values
    years = np.unique(np.asarray(index.year))
    days = _calendar_days(index, years)
    absent = len(days) - len(index)
    if missing != "gap":
        warnings.warn(
            f"{absent} days are absent from the daily index within the years it covers; "
            f"missing={missing!r} closes them up, missing='gap' keeps them as gaps",
            MissingDaysWarning, stacklevel=3)
        return index, values
    if values is None:
        return days, None
    filled = pd.Series(values, index=index).reindex(days)
    return days, filled.to_numpy()


class MissingDaysWarning(UserWarning):
    """Days absent from a daily index close up their year.

    Under missing="gap" such a day keeps its place as a gap, as dimimport
    writes it; under "zero" or "drop" the days on either side of it become
    neighbours, which biases the dimension.
    """


# The columns of per_year(..., fit=True), those of peryeardim --table.
TABLE_COLUMNS = ["station", "id", "year", "dimension", "stderr", "r2", "valid", "records", "kmax"]


def per_year(series, kmax=_arrays.DEFAULT_KMAX, missing="gap", missing_codes=(), min_valid=0,
             limit=_arrays.VALUE_LIMIT, fit=False):
    """Higuchi's fractal dimension of every year of a dated series, as peryeardim.

    Parameters
    ----------
    series : pandas.Series or xarray.DataArray
        The values in time order: a Series with a DatetimeIndex, a
        CFTimeIndex (xarray's cftime calendars: noleap, 360_day, all_leap,
        julian...) or any index with a .year, such as a PeriodIndex; or a
        one-dimensional DataArray with a time coordinate. The dates must be
        sorted, each once (ValueError naming the first that is not).
    kmax : int, default 30
        The largest interval k, from 2 to 10000; a year of N < 2 kmax values
        uses N/2 - 1, with a KmaxLoweredWarning naming the year.
    missing : {"gap", "zero", "drop", "raise"}, default "gap"
        What a missing value is: NaN (pandas' and xarray's missing value), a
        value of missing_codes, a value beyond +-limit. "gap" (the default):
        it keeps its place in its year and the estimate takes only the pairs
        of two valid values, as peryeardim --gaps; on a daily index a day
        absent from the index within a year it covers is a gap too, as
        dimimport writes it. This is the rule for real data: counted as 0 or
        left out, gaps bias the dimension by more than a station's spread
        from year to year. "zero": the archive's value rule, as a default
        peryeardim: a missing value counts as 0 and stays in its year.
        "drop": left out of its year, as peryeardim --drop-missing. "raise":
        any value that is not a finite number is an error.
    missing_codes : sequence of numbers, default ()
        Values that mean missing, as peryeardim --missing=LIST. A value
        beyond +-limit, NaN included, is missing too.
    min_valid : number or "wmo", default 0
        A year in which fewer than this percentage of the values are valid
        gets no estimate (NaN, with an UndefinedDimensionWarning that says how
        many were), as peryeardim --min-valid=P. Counted before dropping.
        "wmo" applies the WMO guides' rule month by month, from the dates of
        the index in its calendar, as peryeardim --min-valid=wmo.
    limit : number, default 1000
        Values beyond +-limit are missing, as peryeardim --limit=L (inf for
        none); pressure in hPa, say, needs more than the default.
    fit : bool, default False
        Return the fit of every year as well, as peryeardim --table does.

    Returns
    -------
    pandas.Series or pandas.DataFrame
        The dimension of every year, indexed by year (named "year"), in
        order. An undefined estimate is NaN with an UndefinedDimensionWarning
        naming the year; so is a year that keeps no valid value under "gap"
        or "drop". With fit=True, a DataFrame of the columns of peryeardim
        --table, a row a year, row for row the same: station and id (from
        the series' attrs where it has them, as read_ghcnd gives the id;
        else NaN and ""), year, dimension, stderr and r2 (as higuchi --fit),
        valid and records (the year's valid values and records), and kmax
        (the largest interval used; 0 for a year without an estimate).

    The numbers are those of peryeardim on the same values with the same
    options, bit for bit: the same C++ estimator, value rule and year-run
    rule; missing="gap" is peryeardim --gaps, and per_year(read_ghcnd(f))
    gives the numbers of dimimport then peryeardim --missing=-9999 --gaps.
    """
    import pandas as pd

    rule = _arrays.value_rule(missing_codes, limit, min_valid)
    _arrays.missing_mode(missing)
    index, values = _time_index(series)
    check_time_order(index)
    index, values = complete_days(index, values, missing)
    run_years, lengths = year_runs(index_years(index))
    if rule.pop("wmo", False):
        rule.update(run_years=run_years.tolist(),
                    months=np.asarray(index.month, float).tolist(),
                    days=np.asarray(index.day, float).tolist(),
                    calendar=calendar_of(index))
    result = _arrays.estimate_along(
        values, kmax, -1, missing, run_lengths=lengths, stacklevel=2,
        names=lambda i: f"the year {run_years[i]:g}", rule=rule,
        where=lambda place: f"dated {index[place[0]]}", fit=fit,
    )
    if fit:
        return _fit_table(series, run_years, result)
    index = pd.Index(run_years.astype(np.int64), name="year")
    return pd.Series(result["dimension"], index=index, name="dimension")


def _fit_table(series, run_years, result):
    """The rows of peryeardim --table for the years of one series."""
    import pandas as pd

    attrs = getattr(series, "attrs", {}) or {}
    runs = {key: np.asarray(result[key]).reshape(-1)
            for key in ("status", "dimension", "stderr", "r2", "valid", "records", "kmax")}
    estimated = runs["status"] < _core.NO_ESTIMATE
    return pd.DataFrame({
        "station": np.full(run_years.size, attrs.get("station", np.nan), dtype=np.float64),
        "id": [str(attrs.get("id", ""))] * run_years.size,
        "year": run_years.astype(np.int64),
        "dimension": runs["dimension"],
        "stderr": runs["stderr"],
        "r2": runs["r2"],
        "valid": runs["valid"],
        "records": runs["records"],
        "kmax": np.where(estimated, runs["kmax"], 0).astype(np.int64),
    }, columns=TABLE_COLUMNS)
