"""stationdim's estimator over arrays (module stationdim._arrays and the
binding python/src/module.cpp): the bits of the programs, shapes and axes,
the missing-value modes, every error and warning, and the GIL."""

import pickle
import re
import threading
import time
import warnings

import numpy as np
import pytest

import stationdim
from conftest import run

rng = np.random.default_rng(20261224)

# Series whose estimates take every path of the estimator: defined, kmax
# lowered, too short, constant, periodic.
SERIES = {
    "random": rng.standard_normal(1000),
    "random walk": np.cumsum(rng.standard_normal(3650)),
    "straight line": np.arange(1.0, 61.0),
    "straight line of 59": np.arange(1.0, 60.0),
    "short": np.array([1.0, 3, 2, 5, 4, 6]),
    "too short": np.array([1.0, 3, 2, 5, 4]),
    "constant": np.full(100, 7.5),
    "periodic": np.tile([1.0, -2.0], 50),
    "period 3": np.tile([1.0, 4.0, 2.0], 40),
    "tiny and huge": np.array([1e-300, 5e-310, 1e300, -1e300, 3.0, 2.0, 1.0, 0.0]),
}


def series_text(x):
    return "\n".join(repr(float(v)) for v in x) + "\n"


def program_bits(x, kmax=30):
    """The bits of the dimension the core gives on the text of x, read as
    the higuchi program reads it."""
    status, out, err = run("series_bits", str(kmax), stdin=series_text(x))
    assert status == 0, err
    return int(out)


def bits(value):
    return int(np.float64(value).view(np.uint64))


def quiet(function, *arguments, **options):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return function(*arguments, **options)


@pytest.mark.parametrize("name", SERIES)
@pytest.mark.parametrize("kmax", [30, 7])
def test_the_bits_and_digits_of_the_programs(name, kmax):
    x = SERIES[name]
    dimension = quiet(stationdim.higuchi_fd, x, kmax=kmax)
    assert isinstance(dimension, float)
    assert bits(dimension) == program_bits(x, kmax)
    status, out, _ = run("higuchi", f"--kmax={kmax}", stdin=series_text(x))
    assert status == 0
    assert out == f"{dimension:g}\n"


def test_a_batch_has_the_bits_of_each_series_on_its_own():
    x = rng.standard_normal((4, 5, 300))
    x[1, 2] = 1.0  # a constant series among them
    x[3, 4, 100:] = np.nan  # and one that drops to 100 samples
    batch = quiet(stationdim.higuchi_fd, x, missing="drop")
    assert batch.shape == (4, 5) and batch.dtype == np.float64
    for i in np.ndindex(4, 5):
        assert bits(batch[i]) == bits(quiet(stationdim.higuchi_fd, x[i], missing="drop"))
    assert np.isnan(batch[1, 2])


@pytest.mark.parametrize("axis", [0, 1, 2, -1, -2, -3])
@pytest.mark.parametrize("layout", ["C", "F", "strided", "float32", "int"])
def test_every_axis_and_memory_layout_gives_the_same_bits(axis, layout):
    x = rng.standard_normal((30, 40, 50))
    if layout == "F":
        x = np.asfortranarray(x)
    elif layout == "strided":
        x = rng.standard_normal((60, 40, 100))[::2, :, ::2]
    elif layout == "float32":
        x = x.astype(np.float32)
    elif layout == "int":
        x = (x * 100).astype(np.int32)
    moved = np.moveaxis(x, axis, -1).astype(np.float64)
    expected = np.array([stationdim.higuchi_fd(np.ascontiguousarray(moved[i]), kmax=10)
                         for i in np.ndindex(moved.shape[:-1])]).reshape(moved.shape[:-1])
    result = stationdim.higuchi_fd(x, kmax=10, axis=axis)
    assert result.shape == expected.shape
    assert result.view(np.uint64).tolist() == expected.view(np.uint64).tolist()


def test_array_likes_and_one_series_in_a_batch():
    values = [float(v) for v in SERIES["random"][:200]]
    assert stationdim.higuchi_fd(values) == stationdim.higuchi_fd(np.array(values))
    assert stationdim.higuchi_fd([values])[0] == stationdim.higuchi_fd(values)
    assert stationdim.higuchi_fd(np.array(values)[:, None], axis=0).shape == (1,)


def test_missing_values_zero_applies_the_archive_value_rule():
    x = SERIES["random"] * 300
    x[[3, 50, 51]] = [np.nan, 1000.5, -9999.0]
    x[[7, 8]] = [1000.0, -1000.0]  # the limits themselves stay
    ruled = np.where((x > 1000) | ~(x >= -1000), 0.0, x)
    assert ruled[7] == 1000.0 and ruled[3] == 0.0
    assert bits(stationdim.higuchi_fd(x, missing="zero")) == bits(stationdim.higuchi_fd(ruled))
    assert bits(stationdim.higuchi_fd(x, missing="zero")) == program_bits(ruled)


def test_missing_values_drop_leaves_nan_out_of_its_series():
    x = SERIES["random walk"].copy()
    x[::7] = np.nan
    kept = x[~np.isnan(x)]
    assert bits(stationdim.higuchi_fd(x, missing="drop")) == program_bits(kept)
    fit = stationdim.higuchi_fit(kept)
    assert fit.n == kept.size


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: stationdim.higuchi_fd([]), ValueError, "x is empty"),
        (lambda: stationdim.higuchi_fd(np.zeros((3, 0))), ValueError, "x is empty"),
        (lambda: stationdim.higuchi_fd(5.0), ValueError, "not a single value"),
        (lambda: stationdim.higuchi_fd(np.zeros((2, 9)), axis=2), ValueError,
         "axis 2 is out of range for an array of 2 dimensions"),
        (lambda: stationdim.higuchi_fd(np.zeros(9), axis=1.0), TypeError, "axis must be an integer"),
        (lambda: stationdim.higuchi_fd(np.zeros(9), kmax=1), ValueError,
         "kmax must be an integer from 2 to 10000, not 1"),
        (lambda: stationdim.higuchi_fd(np.zeros(9), kmax=10001), ValueError, "from 2 to 10000"),
        (lambda: stationdim.higuchi_fd(np.zeros(9), kmax=2.5), TypeError,
         "kmax must be an integer, not float"),
        (lambda: stationdim.higuchi_fd(np.zeros(9), kmax=True), TypeError, "not a bool"),
        (lambda: stationdim.higuchi_fd(["1", "2"]), TypeError, "must hold real numbers, not dtype <U1"),
        (lambda: stationdim.higuchi_fd(np.zeros(9, complex)), TypeError, "dtype complex128"),
        (lambda: stationdim.higuchi_fd([None, 1]), TypeError, "dtype object"),
        (lambda: stationdim.higuchi_fd(np.zeros(9, bool)), TypeError, "dtype bool"),
        (lambda: stationdim.higuchi_fd(np.zeros(9), missing="skip"), ValueError,
         "missing must be one of 'raise', 'zero', 'drop', 'gap', not 'skip'"),
        (lambda: stationdim.higuchi_fd([1.0, 2, np.nan, 4]), ValueError,
         "the sample at index 2 is nan, not a finite number: pass missing='gap', 'zero' or "
         "'drop' to take it as missing"),
        (lambda: stationdim.higuchi_fd(np.pad(np.full((3, 2, 1), np.inf), ((0, 0), (0, 0), (4, 0))),
                                       axis=2, missing="drop"), ValueError,
         "the sample at index (0, 0, 4) is inf, not a finite number: only NaN and masked "
         "samples count as missing"),
        (lambda: stationdim.higuchi_fd(np.where(np.eye(3, 8) > 0, -np.inf, 1.0)[::-1], axis=0),
         ValueError, "the sample at index (2, 0) is -inf"),
        (lambda: stationdim.higuchi_curve(np.zeros((2, 9))), ValueError,
         "x must be one series (one-dimensional), not of shape (2, 9)"),
        (lambda: stationdim.higuchi_fit([1.0, np.inf, 3]), ValueError,
         "the sample at index 1 is inf, not a finite number"),
        (lambda: stationdim.higuchi_scan(np.zeros(9), kmax="30"), TypeError, "not str"),
    ],
)
def test_bad_input_is_an_exception_with_a_message(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def warnings_of(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, [(w.category, str(w.message)) for w in caught]


def program_warnings(x):
    _, _, err = run("higuchi", stdin=series_text(x))
    return [line.split("warning: ", 1)[1] for line in err.splitlines()]


@pytest.mark.parametrize("name", ["short", "too short", "constant", "periodic", "period 3",
                                  "straight line of 59"])
def test_warnings_say_what_the_program_says(name):
    x = SERIES[name]
    result, caught = warnings_of(lambda: stationdim.higuchi_fd(x))
    expected = program_warnings(x)
    assert len(caught) == len(expected)
    for (category, message), line in zip(caught, expected):
        if category is stationdim.KmaxLoweredWarning:
            assert message.startswith(line + ": the series has ")
        else:
            assert category is stationdim.UndefinedDimensionWarning
            assert message == "the series: " + line
            assert np.isnan(result)
    assert issubclass(stationdim.KmaxLoweredWarning, UserWarning)
    assert issubclass(stationdim.UndefinedDimensionWarning, UserWarning)


def test_a_batch_warns_once_a_reason_naming_the_first_series():
    x = rng.standard_normal((3, 4, 20))
    x[1, 2] = 0.0
    x[2, 0] = 0.0
    x[0, 3, ::2] = 5.0
    x[0, 3, 1::2] = 6.0
    _, caught = warnings_of(lambda: stationdim.higuchi_fd(x, axis=-1))
    assert caught == [
        (stationdim.KmaxLoweredWarning,
         "the number Kmax is too big. Let it be N/2-1: the series x[0, 0, :] has 20 samples, "
         "kmax 9 used (and kmax lowered for 11 more of 12)"),
        (stationdim.UndefinedDimensionWarning,
         "the series x[0, 3, :]: dimension undefined: series repeats with period 2 "
         "(zero curve length at interval 2)"),
        (stationdim.UndefinedDimensionWarning,
         "the series x[1, 2, :]: dimension undefined: constant series (zero curve length at "
         "interval 1) (and 1 more of 12 for the same reason)"),
    ]


def test_curve_fit_and_scan_are_those_of_the_program():
    x = SERIES["random walk"][:500]
    text = series_text(x)
    k, lengths = stationdim.higuchi_curve(x, kmax=12)
    _, out, _ = run("higuchi", "--curve", "--kmax=12", stdin=text)
    rows = [line.split() for line in out.splitlines()]
    assert k.tolist() == [int(r[0]) for r in rows] == list(range(1, 13))
    assert [f"{v:g}" for v in lengths] == [r[1] for r in rows]

    fit = stationdim.higuchi_fit(x, kmax=12)
    _, out, _ = run("higuchi", "--fit", "--kmax=12", stdin=text)
    printed = out.splitlines()[1].split()
    assert [f"{v:g}" for v in fit[:4]] + [str(fit.kmax), str(fit.n)] == printed
    assert bits(fit.dimension) == bits(stationdim.higuchi_fd(x, kmax=12))

    kmaxes, dimensions = stationdim.higuchi_scan(x, kmax=12)
    _, out, _ = run("higuchi", "--scan", "--kmax=12", stdin=text)
    assert [f"{k} {d:g}" for k, d in zip(kmaxes, dimensions)] == out.splitlines()
    for kmax, dimension in zip(kmaxes, dimensions):
        assert bits(dimension) == bits(stationdim.higuchi_fd(x, kmax=int(kmax)))


def test_curve_fit_and_scan_of_short_and_undefined_series():
    with pytest.warns(stationdim.KmaxLoweredWarning):
        k, lengths = stationdim.higuchi_curve(SERIES["short"])
    assert k.tolist() == [1, 2] and lengths.tolist() == [9.0, 1.875]
    with pytest.warns(stationdim.UndefinedDimensionWarning, match="constant series"):
        fit = stationdim.higuchi_fit(SERIES["constant"])
    assert np.isnan(fit.dimension) and np.isnan(fit.r2) and (fit.kmax, fit.n) == (30, 100)
    with pytest.warns(stationdim.UndefinedDimensionWarning, match="period 3"):
        kmaxes, dimensions = stationdim.higuchi_scan(SERIES["period 3"], kmax=5)
    assert np.isfinite(dimensions[:1]).all() and np.isnan(dimensions[1:]).all()
    with pytest.warns(stationdim.UndefinedDimensionWarning, match="too few samples"):
        kmaxes, dimensions = stationdim.higuchi_scan(SERIES["too short"])
    assert kmaxes.size == dimensions.size == 0


def test_the_public_functions_pickle():
    for function in (stationdim.higuchi_fd, stationdim.higuchi_fit, stationdim.per_year,
                     stationdim.higuchi_curve, stationdim.higuchi_scan):
        assert pickle.loads(pickle.dumps(function)) is function


def test_two_threads_on_two_arrays_both_progress():
    large, small = rng.standard_normal((400, 36500)), rng.standard_normal(365)
    state = {"started": threading.Event(), "done": False, "small calls": 0}

    def estimate_large():
        state["started"].set()
        state["large"] = stationdim.higuchi_fd(large)
        state["done"] = True

    def estimate_small():
        state["started"].wait()
        while not state["done"]:
            stationdim.higuchi_fd(small)
            state["small calls"] += 1

    threads = [threading.Thread(target=estimate_large), threading.Thread(target=estimate_small)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    # Were the GIL held through the large batch, the small series would wait
    # for it: a call or two at most.
    assert state["small calls"] > 50
    assert state["large"].view(np.uint64).tolist() == \
        stationdim.higuchi_fd(large).view(np.uint64).tolist()


def test_help_reads_well():
    for function in (stationdim.higuchi_fd, stationdim.per_year, stationdim.higuchi_fit,
                     stationdim.read_summary):
        assert function.__doc__ and re.search(r"\w", function.__doc__.splitlines()[0])


def all_bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64).tolist()


def test_the_masked_samples_of_a_masked_array_are_missing():
    # netCDF4 returns masked arrays; the values under a mask are fill values.
    data = np.cumsum(np.random.default_rng(8).standard_normal((2, 400)), axis=1)
    mask = np.zeros(data.shape, bool)
    mask[0, [3, 50, 51, 52, 300]] = mask[1, 7] = True
    masked = np.ma.masked_array(np.where(mask, -32767.0, data), mask)
    nan = np.where(mask, np.nan, data)
    assert all_bits(stationdim.higuchi_fd(masked, missing="gap")) == all_bits(
        stationdim.higuchi_fd(nan, missing="gap"))
    assert bits(stationdim.higuchi_fd(masked[1], missing="drop")) == bits(
        stationdim.higuchi_fd(np.delete(data[1], 7)))
    with pytest.raises(ValueError, match=r"the sample at index \(0, 3\) is masked \(missing\): "
                                         "pass missing='gap'"):
        stationdim.higuchi_fd(masked)
    # A mask that hides nothing changes nothing.
    assert all_bits(stationdim.higuchi_fd(np.ma.masked_array(data, False))) == all_bits(
        stationdim.higuchi_fd(data))


def test_gaps_keep_their_place_and_cost_nothing_without_one():
    rng = np.random.default_rng(9)
    walk = np.cumsum(rng.standard_normal((3, 365)), axis=1)
    assert all_bits(stationdim.higuchi_fd(walk, missing="gap")) == all_bits(
        stationdim.higuchi_fd(walk))
    gaps = walk.copy()
    gaps[:, rng.random(365) < 0.2] = np.nan
    estimates = stationdim.higuchi_fd(gaps, missing="gap")
    assert np.all(np.abs(estimates - stationdim.higuchi_fd(walk)) < 0.05)
    every_other = np.where(np.arange(40) % 2 == 0, np.arange(40.0), np.nan)
    with pytest.warns(stationdim.UndefinedDimensionWarning,
                      match="the series: dimension undefined: no pair of valid samples at "
                            r"interval 1 \(20 of 40 missing\)"):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", stationdim.KmaxLoweredWarning)
            assert np.isnan(stationdim.higuchi_fd(every_other, missing="gap"))


@pytest.mark.parametrize("missing", ["gap", "zero", "drop", "raise"])
def test_series_read_in_tiles_keep_their_bits_and_their_faults_places(missing):
    # 150 series with time first, float32, as NetCDF gives a field: the core
    # reads them 64 at a time across memory, and each keeps its own bits.
    x = rng.standard_normal((400, 150)).astype(np.float32)
    if missing != "raise":
        x[rng.random(x.shape) < 0.05] = np.nan
    expected = np.array([quiet(stationdim.higuchi_fd, x[:, j].astype(np.float64),
                               missing=missing) for j in range(150)])
    result = quiet(stationdim.higuchi_fd, x, axis=0, missing=missing)
    assert result.view(np.uint64).tolist() == expected.view(np.uint64).tolist()
    if missing == "zero":
        return  # an infinity is beyond the archive's limit: 0
    x[123, 97] = np.inf  # in the second tile
    with pytest.raises(ValueError, match=r"the sample at index \(123, 97\) is inf"):
        stationdim.higuchi_fd(x, axis=0, missing=missing)
