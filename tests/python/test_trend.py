"""stationdim.trend (module stationdim._trend, over the core's trend.cpp):
the Theil-Sen slope of the yearly dimensions and the Mann-Kendall test,
against SciPy where Debian's python3-scipy is there."""

import warnings

import numpy as np
import pytest

import stationdim

pd = pytest.importorskip("pandas")


def yearly(values, first=1960):
    return pd.Series(values, index=pd.Index(range(first, first + len(values)), name="year"),
                     name="dimension")


def test_a_line_by_hand():
    # Rising 0.01 a year, every pair alike: 0.1 a decade, all 45 pairs
    # concordant (S = 45, variance 125).
    years = yearly([1.5 + 0.0078125 * i for i in range(10)])  # exact in binary
    trend = stationdim.trend(years)
    assert trend.slope_per_decade == trend.slope_low == trend.slope_high == 0.078125
    assert trend.p_value == pytest.approx(0.00005700, rel=1e-3)
    assert trend.years == 10


def test_too_few_years_and_nan_years():
    values = list(np.linspace(1.4, 1.6, 12))
    values[2] = values[5] = values[9] = np.nan
    with pytest.warns(stationdim.UndefinedTrendWarning,
                      match="only 9 years with a dimension, at least 10 needed for a trend"):
        trend = stationdim.trend(yearly(values))
    assert np.isnan(trend.slope_per_decade) and trend.years == 9
    with pytest.raises(ValueError, match="the years must be in order"):
        stationdim.trend(yearly(values)[::-1])


@pytest.mark.parametrize("seed", [1, 2, 3, 4])
def test_against_scipy(seed):
    stats = pytest.importorskip("scipy.stats")
    rng = np.random.default_rng(seed)
    n = 12 + 9 * seed
    values = 1.5 + 0.002 * np.arange(n) * (seed % 2 * 2 - 1) + rng.normal(0, 0.02, n)
    values = np.round(values, 2)  # ties, as a per-year file's six digits make them
    values[rng.random(n) < 0.1] = np.nan
    series = yearly(values)
    trend = stationdim.trend(series)
    kept = series.dropna()
    x, y = kept.index.to_numpy(float), kept.to_numpy()
    sen = stats.theilslopes(y, x, alpha=0.95)
    assert trend.slope_per_decade == sen.slope * 10
    assert trend.slope_low == sen.low_slope * 10
    assert trend.slope_high == sen.high_slope * 10
    tau = stats.kendalltau(x, y, method="asymptotic")
    assert trend.p_value == pytest.approx(tau.pvalue, rel=1e-9)
    assert trend.years == len(kept)


def test_the_years_of_per_year_and_of_its_table():
    days = pd.date_range("1990-01-01", "2005-12-31", freq="D")
    rng = np.random.default_rng(5)
    walk = 10 + np.cumsum(rng.standard_normal(days.size)) * (1 + (days.year - 1990) / 30)
    series = pd.Series(walk, index=days)
    years = stationdim.per_year(series)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert stationdim.trend(years) == stationdim.trend(stationdim.per_year(series, fit=True))


def test_every_station_of_a_field_of_years():
    xr = pytest.importorskip("xarray")
    rng = np.random.default_rng(7)
    values = 1.5 + rng.normal(0, 0.02, (3, 15)) + 0.003 * np.arange(15)
    values[2, 5:] = np.nan  # five years: no trend
    years = xr.DataArray(values, dims=("station", "year"),
                         coords={"station": [7001.0, 7002.0, 7003.0],
                                 "year": np.arange(1990, 2005), "id": ("station", list("abc"))})
    with pytest.warns(stationdim.UndefinedTrendWarning,
                      match=r"^station=7003.0: only 5 years with a dimension"):
        trends = stationdim.trend(years.transpose("year", "station"))
    assert trends.slope_per_decade.dims == ("station",)
    assert trends.id.values.tolist() == list("abc")
    for i in range(2):
        one = stationdim.trend(years.isel(station=i).to_series())
        assert [trends[f].values[i] for f in one._fields] == list(one)
    assert np.isnan(trends.p_value.values[2]) and trends.years.values[2] == 5
