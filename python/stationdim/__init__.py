"""stationdim: Higuchi's fractal dimension of time series, from the suite's C++ core.

The same estimator and year-run rule as the programs peryeardim,
yearavgdim and higuchi, with the same bits, for numpy arrays, pandas
series and (in stationdim.xarray) xarray fields on Dask:

    higuchi_fd(x, kmax=30, axis=-1, missing="raise")   every series of an array
    higuchi_curve(x), higuchi_fit(x), higuchi_scan(x)  one series in detail
    per_year(series, kmax=30, missing="zero")          every year of a dated series
    read_per_year(path), read_summary(path), read_station_dimensions(path)
                                                       the programs' result files

A short series lowers kmax with a KmaxLoweredWarning; an undefined estimate
is NaN with an UndefinedDimensionWarning that says why; a year mostly beyond
the value limit gets a ValueLimitWarning.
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
from ._results import read_per_year, read_station_dimensions, read_summary
from ._years import per_year

__all__ = [
    "DEFAULT_KMAX",
    "MAX_KMAX",
    "HiguchiFit",
    "KmaxLoweredWarning",
    "UndefinedDimensionWarning",
    "ValueLimitWarning",
    "higuchi_curve",
    "higuchi_fd",
    "higuchi_fit",
    "higuchi_scan",
    "per_year",
    "read_per_year",
    "read_station_dimensions",
    "read_summary",
]
