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


def trend(years):
    """The trend of the yearly dimensions `years`: a Series from per_year
    (indexed by year), or a DataFrame from per_year(..., fit=True).

    Years whose dimension is NaN are left out. Returns a Trend; with fewer
    than 10 years with a dimension its floats are NaN, with an
    UndefinedTrendWarning.
    """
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
    if np.any(np.diff(x) <= 0):
        raise ValueError("the years must be in order, each once, as per_year gives them")
    result = _core.trend(x.tolist(), y.tolist())
    if result["undefined"]:
        warnings.warn(result["undefined"], UndefinedTrendWarning, stacklevel=2)
    return Trend(result["slope_per_decade"], result["slope_low"], result["slope_high"],
                 result["p_value"], result["years"])
