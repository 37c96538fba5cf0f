"""stationdim: Higuchi's fractal dimension of time series, from the suite's C++ core.

The same estimator and year-run rule as the programs peryeardim,
yearavgdim and higuchi, with the same bits, for numpy arrays, pandas
series and (in stationdim.xarray) xarray fields on Dask:

    higuchi_fd(x, kmax=30, axis=-1, missing="raise")   every series of an array
                                                       (missing="gap": NaN keeps its place)
    higuchi_curve(x), higuchi_fit(x), higuchi_scan(x)  one series in detail
    per_year(series, kmax=30, missing="gap")           every year of a dated series
    trend(years)                                       the Theil-Sen trend of per_year's years
    read_per_year(path), read_summary(path), read_station_dimensions(path)
                                                       the programs' result files
    open_archive(path, chunks=None)                    an archive folder as an xarray Dataset
    read_ghcnd(path, element), read_ecad(path), read_gsod(path, column),
    read_dated_csv(path, date, value)                  station files of outside archives

A short series lowers kmax with a KmaxLoweredWarning; an undefined estimate
is NaN with an UndefinedDimensionWarning that says why; a year mostly beyond
the value limit gets a ValueLimitWarning. NaN is missing, as in pandas and
xarray, and so is a masked sample of a numpy masked array; per_year takes
missing values as gaps by default, which bias the dimension least.
"""

__version__ = "0.1.0"

from ._arrays import (
    DEFAULT_KMAX,
    MAX_KMAX,
    HiguchiFit,
    KmaxLoweredWarning,
    UndefinedDimensionWarning,
    ValueLimitWarning,
    higuchi_curve,
    higuchi_fd,
    higuchi_fit,
    higuchi_scan,
)
from ._archive import MissingStationWarning, open_archive
from ._results import read_per_year, read_station_dimensions, read_summary
from ._stations import (
    SkippedValueWarning,
    read_dated_csv,
    read_ecad,
    read_ghcnd,
    read_gsod,
)
from ._trend import Trend, UndefinedTrendWarning, trend
from ._years import MissingDaysWarning, per_year

__all__ = [
    "DEFAULT_KMAX",
    "MAX_KMAX",
    "HiguchiFit",
    "KmaxLoweredWarning",
    "MissingDaysWarning",
    "MissingStationWarning",
    "SkippedValueWarning",
    "Trend",
    "UndefinedDimensionWarning",
    "UndefinedTrendWarning",
    "ValueLimitWarning",
    "higuchi_curve",
    "higuchi_fd",
    "higuchi_fit",
    "higuchi_scan",
    "open_archive",
    "per_year",
    "read_dated_csv",
    "read_ecad",
    "read_ghcnd",
    "read_gsod",
    "read_per_year",
    "read_station_dimensions",
    "read_summary",
    "trend",
]
