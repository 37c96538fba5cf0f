"""stationdim.per_year (module stationdim._years) against peryeardim, and the
readers of the programs' result files (module stationdim._results)."""

import warnings

import numpy as np
import pytest

import stationdim
from conftest import run

pd = pytest.importorskip("pandas")

STATIONS = [7001, 7002, 7003, 7004]


def station_series(folder, station):
    """A station's analysed values (8th number) as a pandas Series dated
    by its year, month and day (2nd to 4th numbers)."""
    records = np.loadtxt(folder / f"F{station}v4.m02").reshape(-1, 14)
    dates = pd.to_datetime(
        pd.DataFrame({"year": records[:, 1], "month": records[:, 2], "day": records[:, 3]})
    )
    return pd.Series(records[:, 7], index=pd.DatetimeIndex(dates))


def bits(value):
    return int(np.float64(value).view(np.uint64))


def per_year_text(dimensions):
    return "".join(f"{year} {dimension:g}\n" for year, dimension in dimensions.items())


def test_per_year_gives_what_peryeardim_writes(archive):
    status, _, _ = run("peryeardim", cwd=archive)
    assert status == 1  # station 7005 is listed without a file
    for station in STATIONS:
        series = station_series(archive, station)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", stationdim.KmaxLoweredWarning)
            warnings.simplefilter("ignore", stationdim.MissingDaysWarning)
            dimensions = stationdim.per_year(series, missing="zero")
        assert per_year_text(dimensions) == (archive / f"F{station}v4.dat").read_text()
        read = stationdim.read_per_year(archive / f"F{station}v4.dat")
        assert read["year"].tolist() == dimensions.index.tolist()


@pytest.mark.parametrize(
    "options, choices",
    [
        (["--drop-missing"], {"missing": "drop"}),
        (["--gaps"], {}),
        (["--gaps", "--missing=0", "--min-valid=wmo"], {"missing_codes": [0], "min_valid": "wmo"}),
        (["--missing=0,12.5", "--missing=8.43"],
         {"missing_codes": [0, 12.5, 8.43], "missing": "zero"}),
        (["--min-valid=99.5", "--drop-missing"], {"min_valid": 99.5, "missing": "drop"}),
        (["--limit=20", "--drop-missing", "--min-valid=60"],
         {"limit": 20, "missing": "drop", "min_valid": 60}),
        (["--min-valid=wmo"], {"min_valid": "wmo", "missing": "zero"}),
        (["--min-valid=wmo", "--drop-missing", "--missing=0"],
         {"min_valid": "wmo", "missing": "drop", "missing_codes": [0]}),
    ],
)
def test_per_year_takes_the_choices_of_peryeardim(archive, options, choices):
    status, _, err = run("peryeardim", *options, cwd=archive)
    assert status == 1, err
    series = station_series(archive, 7004)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", stationdim.KmaxLoweredWarning)
        warnings.simplefilter("ignore", stationdim.UndefinedDimensionWarning)
        warnings.simplefilter("ignore", stationdim.MissingDaysWarning)
        dimensions = stationdim.per_year(series, **choices)
    assert per_year_text(dimensions) == (archive / "F7004v4.dat").read_text()


def test_per_year_warns_of_years_without_an_estimate():
    days = pd.date_range("2000-01-01", "2001-12-31", freq="D")
    values = np.sin(np.arange(days.size) / 3.0)
    values[days.year == 2001] = -9999.0
    values[:100] = np.nan
    series = pd.Series(values, index=days)
    with pytest.warns(stationdim.UndefinedDimensionWarning) as caught:
        dimensions = stationdim.per_year(series, missing="drop", min_valid=80)
    assert np.isnan(dimensions).all()
    assert [str(w.message) for w in caught] == [
        "the year 2000: no estimate: only 266 of 366 values valid, fewer than 80% "
        "(and 1 more of 2 without an estimate)"]
    with pytest.raises(ValueError, match="min_valid must be a percentage from 0 to 100"):
        stationdim.per_year(series, min_valid="most")
    with pytest.raises(ValueError, match="limit must be a number of at least 0"):
        stationdim.per_year(series, limit=-5)
    with pytest.raises(TypeError, match="missing_codes must be numbers"):
        stationdim.per_year(series, missing_codes=["x"])


def test_a_year_of_values_in_other_units_is_pointed_out():
    days = pd.date_range("2000-01-01", "2000-12-31", freq="D")
    pressure = pd.Series(1013.0 + 8 * np.sin(np.arange(days.size) / 9.0), index=days)
    with pytest.warns(stationdim.ValueLimitWarning) as caught:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", stationdim.UndefinedDimensionWarning)
            stationdim.per_year(pressure)
    assert [str(w.message) for w in caught if w.category is stationdim.ValueLimitWarning] == [
        "the year 2000: 366 of 366 values lie beyond the limit of 1000 and are not one missing "
        "code: values in other units need limit="]
    assert np.isfinite(stationdim.per_year(pressure, limit=float("inf"))[2000])


def test_the_wmo_rule_names_the_first_failing_month():
    days = pd.date_range("2001-01-01", "2002-12-31", freq="D")
    values = np.sin(np.arange(days.size) / 4.0) * 10
    values[(days.year == 2001) & (days.month == 4) & (days.day <= 5)] = np.nan
    series = pd.Series(values, index=days)
    with pytest.warns(stationdim.UndefinedDimensionWarning) as caught:
        dimensions = stationdim.per_year(series, min_valid="wmo")
    assert [str(w.message) for w in caught] == [
        "the year 2001: no estimate: month 4 of 2001 fails the WMO rule: 5 days in a row missing"]
    assert np.isnan(dimensions[2001]) and np.isfinite(dimensions[2002])
    xr = pytest.importorskip("xarray")
    pytest.importorskip("dask")
    from stationdim import xarray as fields
    field = xr.DataArray(np.stack([values, values + 1], axis=1), dims=("time", "x"),
                         coords={"time": days})
    with pytest.warns(stationdim.UndefinedDimensionWarning):
        years = fields.per_year(field.chunk({"time": -1}), min_valid="wmo").compute()
    assert np.isnan(years.sel(year=2001)).all() and np.isfinite(years.sel(year=2002)).all()


def test_per_year_has_the_bits_of_each_year_through_the_value_rule():
    days = pd.date_range("1990-01-01", "1992-12-31", freq="D")
    values = np.random.default_rng(7).standard_normal(days.size) * 400
    values[[5, 400, 900]] = [np.nan, -9999.0, 1000.5]
    series = pd.Series(values, index=days)
    dimensions = stationdim.per_year(series, missing="zero")
    assert dimensions.index.name == "year" and dimensions.index.tolist() == [1990, 1991, 1992]
    ruled = np.where((values > 1000) | ~(values >= -1000), 0.0, values)
    for year in (1990, 1991, 1992):
        alone = stationdim.higuchi_fd(ruled[days.year == year])
        assert bits(dimensions[year]) == bits(alone)
    dropped = stationdim.per_year(series, missing="drop")
    year = values[days.year == 1990]
    kept = year[(year <= 1000) & (year >= -1000)]
    assert bits(dropped[1990]) == bits(stationdim.higuchi_fd(kept))
    gaps = stationdim.per_year(series)
    kept = np.where((values > 1000) | ~(values >= -1000), np.nan, values)
    assert bits(gaps[1991]) == bits(stationdim.higuchi_fd(kept[days.year == 1991], missing="gap"))
    with pytest.raises(ValueError, match="the sample dated 1990-01-06 00:00:00 is nan"):
        stationdim.per_year(series, missing="raise")


@pytest.mark.parametrize(
    "dates, message",
    [
        (["2001-01-03", "2001-01-01", "2001-01-02"],
         r"position 1 \(2001-01-01T00:00:00.000000000\) comes before the date before it"),
        (["2001-01-01", "2001-01-02", "2001-01-02"],
         r"position 2 \(2001-01-02T00:00:00.000000000\) repeats the date before it"),
    ],
)
def test_an_unsorted_index_or_a_date_twice_is_an_error(dates, message):
    # Each would make year runs of its own, or count a day twice, without a word.
    series = pd.Series(np.arange(3.0), index=pd.DatetimeIndex(dates))
    for missing in ("gap", "zero", "drop"):
        with pytest.raises(ValueError, match="the index must be sorted with each date once: "
                                             + message):
            stationdim.per_year(series, missing=missing)


def _instants(seed, count):
    """Sorted distinct instants anywhere in pandas' nanosecond range."""
    low, high = pd.Timestamp("1677-09-22").value, pd.Timestamp("2262-04-11").value
    return pd.DatetimeIndex(np.unique(np.random.default_rng(seed).integers(low, high, count)))


def _around_new_year(year):
    start = pd.Timestamp(f"{year}-01-01").value
    return pd.DatetimeIndex([start - 86_400 * 10**9, start - 1, start, start + 1])


@pytest.mark.parametrize("index", [
    pd.date_range("1961-01-01", "2020-12-31", freq="D"),
    pd.date_range("1999-12-30 22:00", periods=60, freq="h"),
    pd.date_range("1895-01-01", periods=400, freq="MS"),
    pd.date_range("1700-03-01", periods=500, freq="7D"),
    _instants(1, 5000),
    _instants(2, 3),
    *[_around_new_year(y) for y in (1678, 1900, 2000, 2100, 2262)],
    pd.DatetimeIndex(["2000-06-01"]),
    pd.DatetimeIndex([], dtype="datetime64[ns]"),
    pd.date_range("2000-12-31", periods=30, freq="h", tz="Pacific/Auckland"),
    pd.period_range("1990-01", periods=30, freq="M"),
], ids=lambda index: f"{type(index).__name__}:{len(index)}")
def test_the_years_of_an_index_are_those_of_its_date_field(index):
    # A year an instant late or early would move a day into the wrong run.
    years = stationdim._years.index_years(index)
    assert years.dtype == np.float64
    np.testing.assert_array_equal(years, np.asarray(index.year, dtype=np.float64))


def test_nan_is_missing_by_default_and_never_zero():
    # A random walk (dimension 1.5) with a fifth missing: NaN counted as 0
    # makes spikes that raise its dimension; the default takes them as gaps.
    rng = np.random.default_rng(20)
    days = pd.date_range("2000-01-01", "2019-12-31", freq="D")
    whole = 15.0 + np.cumsum(rng.standard_normal(days.size)) * 0.2
    values = whole.copy()
    values[rng.random(days.size) < 0.2] = np.nan
    series = pd.Series(values, index=days)
    truth = stationdim.per_year(pd.Series(whole, index=days))
    default = stationdim.per_year(series)
    zero = stationdim.per_year(series, missing="zero")
    assert abs((default - truth).mean()) < 0.02
    assert (zero - truth).mean() > 0.3
    for year in (2000, 2013):
        alone = values[days.year == year]
        assert bits(default[year]) == bits(stationdim.higuchi_fd(alone, missing="gap"))


def test_days_absent_from_a_daily_index_are_gaps(tmp_path):
    days = pd.date_range("2001-01-01", "2003-12-31", freq="D")
    values = np.cumsum(np.random.default_rng(4).standard_normal(days.size))
    values[[40, 41, 42, 500, 900]] = np.nan
    whole = pd.Series(values, index=days)
    gaps = stationdim.per_year(whole)
    absent = whole.dropna()
    assert len(absent) == days.size - 5
    assert [bits(d) for d in stationdim.per_year(absent)] == [bits(d) for d in gaps]
    # Under the other rules the days close up, with a warning that says so.
    with pytest.warns(stationdim.MissingDaysWarning,
                      match="5 days are absent from the daily index .* missing='drop' closes"):
        dropped = stationdim.per_year(absent, missing="drop")
    assert [bits(d) for d in dropped] == [bits(d) for d in stationdim.per_year(whole,
                                                                             missing="drop")]


def test_a_nullable_series_and_a_cftime_calendar():
    xr = pytest.importorskip("xarray")
    pytest.importorskip("cftime")
    days = xr.cftime_range("2001-01-01", "2002-12-30", freq="D", calendar="360_day")
    values = np.sin(np.arange(days.size) / 6.0) * 5 + np.arange(days.size) % 7
    values[100:104] = np.nan
    series = pd.Series(values, index=days)
    dimensions = stationdim.per_year(series, min_valid="wmo")
    assert dimensions.index.tolist() == [2001, 2002] and np.isfinite(dimensions).all()
    assert bits(dimensions[2002]) == bits(stationdim.higuchi_fd(values[360:]))
    # Five days in a row missing fail the WMO rule in that calendar's month.
    values[100:105] = np.nan
    with pytest.warns(stationdim.UndefinedDimensionWarning,
                      match="month 4 of 2001 fails the WMO rule: 5 days in a row missing"):
        stationdim.per_year(pd.Series(values, index=days), min_valid="wmo")
    for calendar, length in (("noleap", 365), ("all_leap", 366), ("julian", 366)):
        leap = xr.cftime_range("2000-01-01", "2000-12-31", freq="D", calendar=calendar)
        assert leap.size == length
        year = pd.Series(np.cos(np.arange(length) / 3.0) + np.arange(length) % 5, index=leap)
        assert np.isfinite(stationdim.per_year(year, min_valid="wmo")[2000])
    nullable = pd.Series([1.5, None, 2.0, 4.0, 3.0, 7.0, 1.0, 2.0], dtype="Float64",
                         index=pd.date_range("2000-01-01", periods=8, freq="D"))
    with pytest.warns(stationdim.KmaxLoweredWarning):
        expected = stationdim.higuchi_fd([1.5, np.nan, 2, 4, 3, 7, 1, 2], missing="gap")
    with pytest.warns(stationdim.KmaxLoweredWarning):
        assert bits(stationdim.per_year(nullable)[2000]) == bits(expected)


def test_per_year_takes_a_data_array_and_refuses_what_has_no_dates():
    xr = pytest.importorskip("xarray")
    days = pd.date_range("2000-01-01", periods=800, freq="D")
    values = np.sin(np.arange(800) / 5.0) + np.random.default_rng(3).standard_normal(800)
    series = pd.Series(values, index=days)
    da = xr.DataArray(values, dims="time", coords={"time": days})
    assert stationdim.per_year(da).equals(stationdim.per_year(series))
    with pytest.raises(TypeError, match="a pandas Series with a DatetimeIndex"):
        stationdim.per_year(pd.Series(values))
    with pytest.raises(TypeError, match="a pandas Series with a DatetimeIndex"):
        stationdim.per_year(values)
    with pytest.raises(ValueError, match="stationdim.xarray.per_year takes fields"):
        stationdim.per_year(xr.DataArray(np.zeros((800, 2)), dims=("time", "x"),
                                         coords={"time": days}))
    with pytest.raises(TypeError, match=r"a pandas Series is wanted, not a DataFrame: pick its "
                                        r"column \(df\['tmax'\]\)"):
        stationdim.per_year(pd.DataFrame({"tmax": values, "tmin": values}, index=days))
    with pytest.raises(ValueError, match="the date at position 2 is missing"):
        stationdim.per_year(pd.Series([1.0, 2, 3], index=pd.DatetimeIndex(
            ["2000-01-01", "2000-01-02", None])))


def test_the_summaries_read_back(archive):
    run("peryeardim", cwd=archive)
    run("dimsummary", cwd=archive)
    run("yearavgdim", cwd=archive)
    summary = stationdim.read_summary(archive / "inf_fr_m.dat")
    assert summary.columns.tolist() == ["station", "descriptor1", "descriptor2", "mean", "min",
                                        "max", "id", "name", "latitude", "longitude", "elevation"]
    assert summary["name"][2] == "WEIERSTRASS H=0.3"
    assert summary["station"].tolist() == STATIONS
    per_year = stationdim.read_per_year(archive / "F7001v4.dat")
    assert summary["max"][0] == per_year["dimension"].max()
    dimensions = stationdim.read_station_dimensions(archive / "inf_fr_ye.dat")
    assert dimensions.columns.tolist() == ["station", "descriptor1", "descriptor2", "dimension"]
    assert dimensions["station"].tolist() == STATIONS
    assert dimensions["descriptor1"].tolist() == [52.5, 48.1, 50.1, 53.6]


@pytest.mark.parametrize(
    "text, message",
    [
        ("1990 1.5\n1991 x\n", "F1v4.dat:2: malformed number 'x'"),
        ("1990 1.5\n1991\n1992 1.4\n", "F1v4.dat:2: 1 numbers where 2 were expected"),
        ("1990 1.5 7\n", "F1v4.dat:1: 3 numbers where 2 were expected"),
    ],
)
def test_a_malformed_result_file_names_its_line(tmp_path, text, message):
    (tmp_path / "F1v4.dat").write_text(text)
    with pytest.raises(ValueError) as raised:
        stationdim.read_per_year(tmp_path / "F1v4.dat")
    assert str(raised.value) == str(tmp_path / message)


def test_result_files_with_nan_blank_lines_and_none_at_all(tmp_path):
    (tmp_path / "F1v4.dat").write_text("1990 nan\n\n1991 1.25\r\n")
    table = stationdim.read_per_year(tmp_path / "F1v4.dat")
    assert table["year"].tolist() == [1990, 1991] and np.isnan(table["dimension"][0])
    (tmp_path / "empty.dat").write_text("")
    assert stationdim.read_summary(tmp_path / "empty.dat").shape == (0, 6)
    with pytest.raises(FileNotFoundError, match="inf_fr_m.dat"):
        stationdim.read_summary(tmp_path / "inf_fr_m.dat")


def test_fit_gives_each_year_its_line_and_counts():
    days = pd.date_range("2000-01-01", "2002-12-31", freq="D")
    values = np.cumsum(np.random.default_rng(30).standard_normal(days.size))
    values[days.year == 2001] = np.nan
    values[[3, 4, 800]] = np.nan
    series = pd.Series(values, index=days)
    series.attrs.update(id="XX01", station=7)
    with pytest.warns(stationdim.UndefinedDimensionWarning, match="the year 2001: no estimate"):
        table = stationdim.per_year(series, fit=True, min_valid=50)
    assert table.columns.tolist() == stationdim._years.TABLE_COLUMNS
    assert table["year"].tolist() == [2000, 2001, 2002]
    assert table["station"].tolist() == [7.0] * 3 and table["id"].tolist() == ["XX01"] * 3
    assert table["valid"].tolist() == [364, 0, 364] and table["records"].tolist() == [366, 365, 365]
    assert table["kmax"].tolist() == [30, 0, 30]
    assert np.isnan(table.loc[1, ["dimension", "stderr", "r2"]].astype(float)).all()
    for row, year in ((0, 2000), (2, 2002)):
        dimensions = stationdim.per_year(series[series.index.year == year])
        assert bits(table.loc[row, "dimension"]) == bits(dimensions[year])
        assert 0 < table.loc[row, "stderr"] < 0.1 and 0.9 < table.loc[row, "r2"] <= 1
    with pytest.warns(stationdim.UndefinedDimensionWarning):
        assert bits(table["dimension"][0]) == bits(stationdim.per_year(series)[2000])
