"""The estimator over numpy arrays: argument checks, axes, warnings.

Every dimension comes from the C++ core (stationdim._core); this module only
shapes what goes in and what comes out. The functions here are plain Python
functions, so that Dask can pickle them by reference and ship them to its
workers.
"""

import operator
import warnings
from collections import namedtuple

import numpy as np

from . import _core

DEFAULT_KMAX = _core.DEFAULT_KMAX
MAX_KMAX = _core.MAX_KMAX
VALUE_LIMIT = _core.VALUE_LIMIT

_MISSING_MODES = {"raise": 0, "zero": 1, "drop": 2, "gap": 3}


class KmaxLoweredWarning(UserWarning):
    """A series was too short for the kmax asked for.

    A series of N samples with 2 kmax > N is estimated with kmax = N/2 - 1
    (truncated toward zero), as the suite's programs do when they print
    "the number Kmax is too big. Let it be N/2-1".
    """


class UndefinedDimensionWarning(UserWarning):
    """An estimate has no value and is NaN.

    This happens when a series has fewer than 6 samples (kmax ends at 1 or
    less), when some L(k) is 0 (a constant series, or one that repeats with a
    period k), and with missing="gap" when some interval k has no pair of
    valid samples. The message gives the reason, as the programs do.
    """


class ValueLimitWarning(UserWarning):
    """A year lies mostly beyond the value limit, at more than one number.

    The archive's value rule takes a value beyond +-limit (1000 by default)
    as missing; data in other units, such as pressure in hPa, then turns into
    zeros. A missing code is one number and gets no such warning. Give the
    limit of the data with limit=.
    """


HiguchiFit = namedtuple("HiguchiFit", "dimension stderr r2 intercept kmax n")
HiguchiFit.__doc__ = """The least-squares line of ln(1/L(k)) against ln k, as `higuchi --fit`.

dimension: the slope, which is the estimate; stderr: the standard error of
the slope (NaN for fewer than three points); r2: the coefficient of
determination (NaN where ln(1/L(k)) does not vary); intercept: the line's
value at ln k = 0; kmax: the largest interval used; n: the number of samples.
Every float is NaN where the estimate is undefined."""


def _integer(value, what):
    """value as an int, or a TypeError naming `what`; a bool is no integer here."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{what} must be an integer, not a bool")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{what} must be an integer, not {type(value).__name__}") from None


def check_kmax(kmax):
    """kmax as an int from 2 to MAX_KMAX, or TypeError / ValueError."""
    kmax = _integer(kmax, "kmax")
    if not 2 <= kmax <= MAX_KMAX:
        raise ValueError(f"kmax must be an integer from 2 to {MAX_KMAX}, not {kmax}")
    return kmax


def missing_mode(missing):
    """The core's code for a missing-value mode, or ValueError."""
    try:
        return _MISSING_MODES[missing]
    except (KeyError, TypeError):
        modes = ", ".join(repr(m) for m in _MISSING_MODES)
        raise ValueError(f"missing must be one of {modes}, not {missing!r}") from None


def masked_samples(x):
    """The mask of a numpy masked array (what netCDF4 returns), None for any
    other x, or for a mask that hides nothing."""
    if not np.ma.isMaskedArray(x):
        return None
    mask = np.ma.getmaskarray(x)
    return mask if mask.any() else None


def as_samples(x, what="x", single=False):
    """x as a float64 array of at least one dimension (float32 too, with
    `single`, which the core reads as it comes), without a copy where it
    already is one, its masked samples (a masked array's) NaN; TypeError for
    a dtype that is not a real number."""
    mask = masked_samples(x)
    array = np.ma.getdata(x) if np.ma.isMaskedArray(x) else np.asarray(x)
    if array.dtype.kind not in "iuf":
        raise TypeError(f"{what} must hold real numbers, not dtype {array.dtype}")
    if array.ndim == 0:
        raise ValueError(f"{what} must be a series, not a single value (a 0-d array)")
    if array.size == 0:
        raise ValueError(f"{what} is empty: an estimate needs samples")
    if mask is None:
        if single and array.dtype == np.float32:
            return array
        return array.astype(np.float64, copy=False)
    samples = array.astype(np.float64, copy=True)
    samples[mask] = np.nan
    return samples


def series_last(array, axis):
    """The array with the series axis moved last (a view, never a copy)."""
    axis = _integer(axis, "axis")
    if not -array.ndim <= axis < array.ndim:
        raise ValueError(f"axis {axis} is out of range for an array of {array.ndim} dimensions")
    return np.moveaxis(array, axis, -1), axis % array.ndim


def _place(shape, series, position, axis):
    """The index in the caller's array of a sample of the core's flat
    series number and position along the series axis."""
    outer = np.unravel_index(series, shape) if shape else ()
    index = [int(i) for i in outer]
    index.insert(axis, int(position))
    return tuple(index)


def _series_index(shape, series, axis):
    """A series of the caller's array as numpy writes it: x[2, :, 3]."""
    index = [str(int(i)) for i in np.unravel_index(series, shape)]
    index.insert(axis, ":")
    return "[" + ", ".join(index) + "]"


def _raise_bad_sample(samples, result, axis, missing, masked=None, where=None):
    """The ValueError for the sample the missing-value mode did not take;
    `where(index)` names a sample by its index in the caller's array."""
    series, position = result["bad_series"], result["bad_position"]
    if series < 0:
        return
    index = _place(samples.shape[:-1], series, position, axis)
    value = samples[np.unravel_index(series, samples.shape[:-1]) + (position,)]
    place = where(index) if where else f"at index {index[0] if len(index) == 1 else index}"
    if missing in ("drop", "gap"):
        hint = f"only NaN and masked samples count as missing with missing={missing!r}"
    else:
        hint = "pass missing='gap', 'zero' or 'drop' to take it as missing"
    if masked is not None and masked[index]:
        raise ValueError(f"the sample {place} is masked (missing): {hint}")
    raise ValueError(f"the sample {place} is {value}, not a finite number: {hint}")


def warn_estimates(result, names, stacklevel):
    """One warning for the estimates that lowered kmax and one for each
    reason of an undefined estimate, naming the first series of each.

    `names(i)` names the flat estimate i ("the series at index (2, 3)", "the
    year 1990"); `count` in the message is over all estimates."""
    lowered = result["lowered"].ravel()
    status = result["status"].ravel()
    total = status.size
    first = np.flatnonzero(lowered)
    if first.size:
        i = first[0]
        kmax = result["kmax"].ravel()[i]
        samples = result["samples"].ravel()[i]
        message = f"{_core.KMAX_MESSAGE}: {names(i)} has {samples} samples, kmax {kmax} used"
        if first.size > 1:
            message += f" (and kmax lowered for {first.size - 1} more of {total})"
        warnings.warn(message, KmaxLoweredWarning, stacklevel=stacklevel + 1)
    # The reasons come from the core, each once with its first estimate.
    for first, count, text, _ in result.get("limit_reasons", ()):
        message = f"{names(first)}: {text}"
        if count > 1:
            message += f" (and {count - 1} more of {total})"
        warnings.warn(message, ValueLimitWarning, stacklevel=stacklevel + 1)
    for first, count, text, no_estimate in result["reasons"]:
        message = f"{names(first)}: {text}"
        if count > 1 and no_estimate:
            message += f" (and {count - 1} more of {total} without an estimate)"
        elif count > 1:
            message += f" (and {count - 1} more of {total} for the same reason)"
        warnings.warn(message, UndefinedDimensionWarning, stacklevel=stacklevel + 1)


# The value rules of higuchi_fd: the archive's, and NaN alone as missing.
ARCHIVE_RULE = {"missing_codes": (), "limit": VALUE_LIMIT, "min_valid": 0.0}
NAN_RULE = {"missing_codes": (), "limit": float("inf"), "min_valid": 0.0}


def value_rule(missing_codes=(), limit=VALUE_LIMIT, min_valid=0.0):
    """A value rule's settings, checked: TypeError or ValueError. min_valid
    "wmo" asks for the WMO rule, whose dates the caller adds."""
    try:
        codes = np.asarray(missing_codes, dtype=np.float64).ravel()
    except (TypeError, ValueError):
        raise TypeError(f"missing_codes must be numbers, not {missing_codes!r}") from None
    if isinstance(min_valid, str) and min_valid == "wmo":
        return {"missing_codes": codes.tolist(), "limit": float(limit), "min_valid": 0.0,
                "wmo": True}
    if isinstance(min_valid, str):
        raise ValueError(
            f"min_valid must be a percentage from 0 to 100, or 'wmo', not {min_valid!r}")
    if isinstance(limit, (bool, np.bool_)) or isinstance(min_valid, (bool, np.bool_)):
        raise TypeError("limit and min_valid must be numbers, not bools")
    limit, min_valid = float(limit), float(min_valid)
    if not limit >= 0:
        raise ValueError(f"limit must be a number of at least 0, or inf, not {limit}")
    if not 0 <= min_valid <= 100:
        raise ValueError(f"min_valid must be a percentage from 0 to 100, not {min_valid}")
    return {"missing_codes": codes.tolist(), "limit": limit, "min_valid": min_valid}


def estimate_along(x, kmax, axis, missing, run_lengths=None, stacklevel=2, names=None,
                   rule=None, where=None, fit=False, present=None):
    """The core's estimates of the series of x along axis, in runs of
    run_lengths samples (one run of the whole series by default), under a
    value rule (that of higuchi_fd by default): the result dict of the core,
    with the runs on a last axis. `names(i)` names the flat estimate i in
    warnings, and `where(index)` a sample by its index in x in errors; with
    `fit`, each estimate's stderr and r2 too. `present`, where given, flags
    the samples of x that a series has (of x's shape): the others are left
    out of it, and a run of none is NaN without a warning."""
    kmax = check_kmax(kmax)
    mode = missing_mode(missing)
    masked = masked_samples(x)
    samples, axis = series_last(as_samples(x, single=True), axis)
    if run_lengths is None:
        run_lengths = [samples.shape[-1]]
    if rule is None:
        rule = NAN_RULE if missing in ("drop", "gap") else ARCHIVE_RULE
    rule = {key: value for key, value in rule.items() if key != "wmo"}
    if present is not None:
        present, _ = series_last(np.asarray(present, dtype=bool), axis)
        present = np.ascontiguousarray(present, dtype=np.uint8)
    result = _core.estimate_runs(samples, list(run_lengths), kmax, mode, fit=fit,
                                 present=present, **rule)
    _raise_bad_sample(samples, result, axis, missing, masked, where)
    if names is None:
        shape = samples.shape[:-1]

        def names(i):
            return f"the series x{_series_index(shape, i, axis)}" if shape else "the series"

    warn_estimates(result, names, stacklevel + 1)
    return result


def higuchi_fd(x, kmax=DEFAULT_KMAX, axis=-1, missing="raise"):
    """Higuchi's fractal dimension of every series of x along axis.

    Parameters
    ----------
    x : array_like
        The samples, in time order along `axis`; any shape, any real dtype.
    kmax : int, default 30
        The largest interval k, from 2 to 10000. A series of N < 2 kmax
        samples uses kmax = N/2 - 1 instead, with a KmaxLoweredWarning.
    axis : int, default -1
        The axis along which the series lie.
    missing : {"raise", "gap", "zero", "drop"}, default "raise"
        What a sample that is not a finite number means; a masked sample of
        a numpy masked array (as netCDF4 returns) is NaN. "raise": it is an
        error (ValueError naming its index). "gap": NaN is missing and keeps
        its place, and L(k) takes only the pairs of two valid samples, as
        `higuchi --gaps` does; a series without NaN gets the same bits as
        under "raise". "zero": the archive's value rule of the suite's
        programs: a value above 1000, below -1000 or NaN counts as 0 and
        stays in its series. "drop": NaN is left out of its series. Under
        "gap" and "drop" an infinity is still an error.

    Returns
    -------
    float or numpy.ndarray
        A float for a one-dimensional x; otherwise a float64 array of the
        shape of x without `axis`. An undefined estimate (fewer than 6
        samples, a constant series, one that repeats with a period k, an
        interval without a valid pair under "gap") is NaN, with an
        UndefinedDimensionWarning that says why.

    The estimate is the suite's own C++ estimator, with the same bits as the
    `higuchi` program gives for the same numbers: L(k) is the mean normalised
    length of the curves of the samples k apart, for k = 1 .. kmax, and the
    dimension is the least-squares slope of ln(1/L(k)) against ln k. The GIL
    is released while it computes; a float64 array that is contiguous along
    `axis` is read in place.

    >>> import numpy as np, stationdim
    >>> round(stationdim.higuchi_fd(np.arange(60.0)), 6)   # a straight line
    1.0
    """
    result = estimate_along(x, kmax, axis, missing)
    dimensions = result["dimension"][..., 0]
    return float(dimensions) if dimensions.ndim == 0 else dimensions


def _analyse(x, kmax, scan=False):
    """The core's analysis of one finite series, with its warnings."""
    kmax = check_kmax(kmax)
    samples = as_samples(x)
    if samples.ndim != 1:
        raise ValueError(f"x must be one series (one-dimensional), not of shape {samples.shape}")
    samples = np.ascontiguousarray(samples)
    bad = np.flatnonzero(~np.isfinite(samples))
    if bad.size:
        raise ValueError(f"the sample at index {bad[0]} is {samples[bad[0]]}, not a finite number")
    result = _core.analyse_series(samples, kmax, scan)
    arrays = {key: np.asarray([result[key]]) for key in ("lowered", "status", "kmax", "samples")}
    arrays["reasons"] = result["reasons"]
    warn_estimates(arrays, lambda i: "the series", stacklevel=3)
    return result


def higuchi_curve(x, kmax=DEFAULT_KMAX):
    """The curve of Higuchi's method for one series, as `higuchi --curve`.

    Returns (k, L): k = 1 .. kmax as an int64 array, and L(k), the mean
    normalised curve length at interval k, as a float64 array. The dimension
    is the least-squares slope of ln(1/L) against ln k. kmax is lowered for a
    short series as in higuchi_fd (with a KmaxLoweredWarning); x must be
    one-dimensional and finite.
    """
    result = _analyse(x, kmax)
    return np.arange(1, result["kmax"] + 1, dtype=np.int64), result["lengths"]


def higuchi_fit(x, kmax=DEFAULT_KMAX):
    """The dimension of one series with the quality of its line, as `higuchi --fit`.

    Returns a HiguchiFit(dimension, stderr, r2, intercept, kmax, n): the slope
    of ln(1/L(k)) against ln k (the same bits as higuchi_fd), its standard
    error, R^2, the intercept, the kmax used and the number of samples. The
    floats are NaN where the estimate is undefined (with an
    UndefinedDimensionWarning). x must be one-dimensional and finite.
    """
    r = _analyse(x, kmax)
    return HiguchiFit(r["dimension"], r["stderr"], r["r2"], r["intercept"], r["kmax"], r["samples"])


def higuchi_scan(x, kmax=DEFAULT_KMAX):
    """The dimension of one series for every kmax from 2 to K, as `higuchi --scan`.

    Returns (kmax, dimension): the kmax values 2 .. K as an int64 array and
    the dimension estimated with each, a float64 array, each with the same
    bits as higuchi_fd(x, kmax=that value). K is `kmax`, lowered for a short
    series as in higuchi_fd. Look for the plateau, where the dimension no
    longer changes as kmax grows. NaN marks an undefined estimate.
    """
    result = _analyse(x, kmax, scan=True)
    return np.arange(2, result["kmax"] + 1, dtype=np.int64), result["scan"]
