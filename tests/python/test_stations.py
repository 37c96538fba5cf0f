"""The readers of outside station archives (module stationdim._stations), and
their round trip: dimimport then peryeardim --drop-missing gives the numbers
of per_year(read_...(file), missing="drop"), and with --missing=-9999 --gaps
those of per_year(read_...(file)), with the same values bit for bit."""

import random
import warnings

import numpy as np
import pytest

import stationdim
from conftest import run

pd = pytest.importorskip("pandas")


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64).tolist()


def same_values(series, expected):
    """Same bits, every NaN alike."""
    got = np.where(np.isnan(series.to_numpy()), np.nan, series.to_numpy())
    want = np.where(np.isnan(expected), np.nan, expected)
    assert bits(got) == bits(want)


def days_of(years):
    return pd.date_range(f"{years[0]}-01-01", f"{years[-1]}-12-31", freq="D")


# A station's days: a random walk in tenths, with missing days, failed
# quality checks and suspect values scattered through it.
def sample_days(years=(1999, 2000), seed=7):
    rng = random.Random(seed)
    tenths, kinds = {}, {}
    level = 100
    for day in days_of(years):
        level += rng.randint(-30, 30)
        tenths[day] = level
        roll = rng.random()
        kinds[day] = "missing" if roll < 0.05 else "failed" if roll < 0.08 else "ok"
    return tenths, kinds


def dly_text(station, element, tenths, kinds):
    lines = []
    months = sorted({(d.year, d.month) for d in tenths})
    for year, month in months:
        line = f"{station:<11}{year:04d}{month:02d}{element:<4}"
        for day in range(1, 32):
            try:
                date = pd.Timestamp(year, month, day)
            except ValueError:
                line += "-9999   "
                continue
            kind = kinds[date]
            value = -9999 if kind == "missing" else tenths[date]
            line += f"{value:5d} {'X' if kind == 'failed' else ' '} "
        lines.append(line)
    # Another element, to be left alone.
    lines.append(f"{station:<11}{months[0][0]:04d}{months[0][1]:02d}PRCP" + "    0   " * 31)
    return "\r\n".join(lines) + "\r\n"


def expected_tenths(tenths, kinds, suspect_kept=False):
    return np.array([
        np.nan if kinds[d] == "missing" or (kinds[d] == "failed" and not suspect_kept)
        else tenths[d] / 10 for d in tenths])


FORMATS = ["ghcnd", "ghcnd-csv", "ecad", "gsod", "csv"]


def write_station(folder, format):
    """A station file in `format`, the dimimport arguments that read it, the
    reader call, and the values it must yield over its days."""
    tenths, kinds = sample_days()
    if format == "ghcnd":
        path = folder / "USW00094728.dly"
        path.write_text(dly_text("USW00094728", "TMAX", tenths, kinds), newline="")
        return (["ghcnd", "--element=TMAX", str(path)],
                lambda: stationdim.read_ghcnd(path, "TMAX"), expected_tenths(tenths, kinds))
    if format == "ghcnd-csv":
        path = folder / "USW00094728.csv"
        rows = [f"USW00094728,{d:%Y%m%d},TMAX,{-9999 if kinds[d] == 'missing' else tenths[d]},,"
                f"{'X' if kinds[d] == 'failed' else ''},7,0700" for d in tenths]
        path.write_text("\n".join(rows) + "\n")
        return (["ghcnd-csv", "--element=TMAX", str(path)],
                lambda: stationdim.read_ghcnd(path, "TMAX"), expected_tenths(tenths, kinds))
    if format == "ecad":
        path = folder / "TG_STAID000001.txt"
        head = ("FILE FORMAT (MISSING VALUE CODE IS -9999):\n"
                "24-28 TG   : mean temperature in 0.1 &#176;C\n"
                "This is the blended series of station VAEXJOE, SWEDEN (STAID: 1)\n\n"
                "STAID, SOUID,    DATE,   TG, Q_TG\n")
        rows = [f"{1:6d},100001,{d:%Y%m%d},{-9999 if kinds[d] == 'missing' else tenths[d]:5d},"
                f"{9 if kinds[d] == 'missing' else 1 if kinds[d] == 'failed' else 0:5d}"
                for d in tenths]
        path.write_text(head + "\n".join(rows))  # no final line feed
        return (["ecad", str(path)], lambda: stationdim.read_ecad(path),
                expected_tenths(tenths, kinds))
    if format == "gsod":
        paths = []
        for year in (2000, 1999):  # a station's years, the later first
            path = folder / f"{year}.csv"
            rows = ['"STATION","DATE","LATITUDE","LONGITUDE","ELEVATION","NAME","TEMP",'
                    '"TEMP_ATTRIBUTES"']
            for d in tenths:
                if d.year != year or kinds[d] == "missing":
                    continue  # a day GSOD does not give
                temp = "9999.9" if kinds[d] == "failed" else f"{tenths[d] / 10:.1f}"
                rows.append(f'"01001099999","{d:%Y-%m-%d}","70.93","-8.67","9.0",'
                            f'"JAN MAYEN, NO","{temp:>6}","24"')
            path.write_text("\n".join(rows) + "\n")
            paths.append(path)
        expected = np.array([np.nan if kinds[d] != "ok" else float(f"{tenths[d] / 10:.1f}")
                             for d in tenths])
        return (["gsod", "--element=TEMP", *map(str, paths)],
                lambda: stationdim.read_gsod(paths, "TEMP"), expected)
    path = folder / "site.csv"
    rows = ["date;site;tmax"] + [
        f"{d:%Y-%m-%d};A;{'' if kinds[d] == 'missing' else -99.9 if kinds[d] == 'failed' else tenths[d] / 10}"
        for d in tenths]
    path.write_text("\n".join(rows) + "\n")
    return (["csv", "--date=date", "--value=3", "--id=site", "--delimiter=;", "--missing=-99.9",
             str(path)],
            lambda: stationdim.read_dated_csv(path, "date", 3, id="site", delimiter=";",
                                              missing=[-99.9]),
            expected_tenths(tenths, kinds))


@pytest.mark.parametrize("format", FORMATS)
def test_each_reader_yields_every_day_of_its_years(tmp_path, format):
    _, read, expected = write_station(tmp_path, format)
    series = read()
    assert isinstance(series.index, pd.DatetimeIndex)
    assert series.index.equals(days_of((1999, 2000)).rename("date"))
    same_values(series, expected)
    assert set(series.attrs) == {"id", "name", "latitude", "longitude", "elevation", "element",
                                 "unit"}


@pytest.mark.parametrize("format", FORMATS)
def test_dimimport_then_peryeardim_gives_per_year(tmp_path, format):
    arguments, read, _ = write_station(tmp_path, format)
    archive = tmp_path / "archive"
    status, _, err = run("dimimport", "-o", str(archive), *arguments)
    assert status == 0, err
    status, _, err = run("peryeardim", "-C", str(archive), "--drop-missing")
    assert status == 0, err
    series = read()
    records = np.loadtxt(archive / "F1v4.m02").reshape(-1, 14)
    # The record file holds the reader's days and values, bit for bit.
    dates = pd.to_datetime(pd.DataFrame(
        {"year": records[:, 1], "month": records[:, 2], "day": records[:, 3]}))
    assert pd.DatetimeIndex(dates).equals(series.index.rename(None))
    same_values(series, np.where(records[:, 7] == -9999, np.nan, records[:, 7]))
    dimensions = stationdim.per_year(series, missing="drop")
    text = "".join(f"{year} {dimension:g}\n" for year, dimension in dimensions.items())
    assert text == (archive / "F1v4.dat").read_text()
    # The sound reading of an archive: its missing days are gaps, as the
    # default of per_year takes NaN, and as it takes the days left out.
    status, _, err = run("peryeardim", "-C", str(archive), "--missing=-9999", "--gaps")
    assert status == 0, err
    gaps = stationdim.per_year(series)
    text = "".join(f"{year} {dimension:.17g}\n" for year, dimension in gaps.items())
    assert "".join(f"{year} {dimension:g}\n" for year, dimension in gaps.items()) == (
        archive / "F1v4.dat").read_text()
    absent = stationdim.per_year(series.dropna())
    assert text == "".join(f"{year} {dimension:.17g}\n" for year, dimension in absent.items())
    # The run's table and fit=True agree row for row, bit for bit.
    status, _, err = run("peryeardim", "-C", str(archive), "--missing=-9999", "--gaps",
                         "--table=years.csv")
    assert status == 0, err
    # pandas' default parser may miss the last bit; round_trip reads each double back.
    table = pd.read_csv(archive / "years.csv", dtype={"id": str}, keep_default_na=False,
                        na_values=["nan"], float_precision="round_trip")
    series.attrs["station"] = 1
    fit = stationdim.per_year(series, fit=True)
    assert table.columns.tolist() == fit.columns.tolist() == [
        "station", "id", "year", "dimension", "stderr", "r2", "valid", "records", "kmax"]
    assert table["id"].tolist() == fit["id"].tolist() == [series.attrs["id"]] * 2
    for column in ("station", "year", "valid", "records", "kmax"):
        assert table[column].tolist() == fit[column].tolist(), column
    for column in ("dimension", "stderr", "r2"):
        assert table[column].to_numpy().view(np.uint64).tolist() == (
            fit[column].to_numpy().view(np.uint64).tolist()), column


def test_metadata_of_the_formats(tmp_path):
    _, read, _ = write_station(tmp_path, "ecad")
    assert read().attrs == {"id": "1", "name": "VAEXJOE, SWEDEN", "latitude": pytest.approx(np.nan,
                            nan_ok=True), "longitude": pytest.approx(np.nan, nan_ok=True),
                            "elevation": pytest.approx(np.nan, nan_ok=True), "element": "TG",
                            "unit": "degrees C"}
    _, read, _ = write_station(tmp_path, "gsod")
    attrs = read().attrs
    assert (attrs["id"], attrs["name"], attrs["latitude"], attrs["longitude"], attrs["unit"]) == (
        "01001099999", "JAN MAYEN, NO", 70.93, -8.67, "degrees F")
    _, read, _ = write_station(tmp_path, "ghcnd")
    stations = tmp_path / "ghcnd-stations.txt"
    stations.write_text("USW00094728  40.7789  -73.9692   39.6 NY NEW YORK CNTRL PK TWR\n")
    series = stationdim.read_ghcnd(tmp_path / "USW00094728.dly", "TMAX", stations=stations)
    assert (series.attrs["name"], series.attrs["latitude"], series.attrs["unit"]) == (
        "NEW YORK CNTRL PK TWR", 40.7789, "degrees C")
    # ECA&D ships its stations' coordinates in stations.txt, in degrees,
    # minutes and seconds; dimimport --stations reads the same.
    ecad_stations = tmp_path / "stations.txt"
    ecad_stations.write_text("STAID,STANAME                  ,CN,      LAT,       LON,HGHT\n"
                             "    1,VAEXJOE                  ,SE,+56:52:00,+014:48:00, 166\n")
    series = stationdim.read_ecad(tmp_path / "TG_STAID000001.txt", stations=ecad_stations)
    assert (series.attrs["name"], series.attrs["latitude"], series.attrs["longitude"],
            series.attrs["elevation"]) == ("VAEXJOE, SWEDEN", pytest.approx(56 + 52 / 60),
                                           pytest.approx(14.8), 166)
    archive = tmp_path / "ecad-archive"
    status, _, err = run("dimimport", "ecad", "--stations", str(ecad_stations), "-o",
                         str(archive), str(tmp_path / "TG_STAID000001.txt"))
    assert status == 0, err
    assert (archive / "inform2.dat").read_text() == "1 56.86666666666667 14.8\n"


def test_suspect_values_kept_when_asked(tmp_path):
    tenths, kinds = sample_days()
    write_station(tmp_path, "ecad")
    series = stationdim.read_ecad(tmp_path / "TG_STAID000001.txt", keep_suspect=True)
    same_values(series, expected_tenths(tenths, kinds, suspect_kept=True))


def test_errors_name_file_line_and_column(tmp_path):
    bad = tmp_path / "bad.csv"
    bad.write_text("date,v\n2000-01-01,1\n2000-02-30,2\n")
    with pytest.raises(ValueError, match=r"bad\.csv:3:1: malformed date '2000-02-30'"):
        stationdim.read_dated_csv(bad, "date", "v")
    with pytest.raises(FileNotFoundError):
        stationdim.read_ghcnd(tmp_path / "none.dly", "TMAX")
    twice = tmp_path / "twice.csv"
    twice.write_text("id,date,v\nA,2000-01-01,1\nB,2000-01-01,2\n")
    with pytest.raises(ValueError, match="holds 2 stations"):
        stationdim.read_dated_csv(twice, "date", "v", id="id")
    assert stationdim.read_dated_csv(twice, "date", "v", id="id", station="B").iloc[0] == 2.0
    with pytest.raises(ValueError, match="is given twice"):
        stationdim.read_dated_csv(twice, "date", "v")
    with pytest.raises(ValueError, match="no GSOD value column 'FRSHTT'"):
        stationdim.read_gsod(twice, "FRSHTT")


def test_a_value_in_a_slot_that_is_no_date_is_left_out_with_a_warning(tmp_path):
    path = tmp_path / "a.dly"
    path.write_text(f"{'USW00094728':<11}200102TMAX" + "   10   " * 31 + "\n")
    with pytest.warns(stationdim.SkippedValueWarning, match="day 29 of 2001-02 is no date"):
        series = stationdim.read_ghcnd(path, "TMAX")
    assert series["2001-02"].tolist() == [1.0] * 28
    assert len(series) == 365


def test_a_by_station_csv_is_known_by_its_suffix_in_any_case(tmp_path):
    _, read, expected = write_station(tmp_path, "ghcnd-csv")
    upper = tmp_path / "USW00094728.CSV"
    (tmp_path / "USW00094728.csv").rename(upper)
    same_values(stationdim.read_ghcnd(upper, "TMAX"), expected)


def test_an_element_is_named_in_any_case_and_one_not_there_is_said(tmp_path):
    _, read, expected = write_station(tmp_path, "ghcnd")
    same_values(stationdim.read_ghcnd(tmp_path / "USW00094728.dly", "tmax"), expected)
    with pytest.raises(ValueError, match="USW00094728.dly holds no SNOW values: it holds "
                                         "TMAX, PRCP"):
        stationdim.read_ghcnd(tmp_path / "USW00094728.dly", "SNOW")


def test_result_files_join_the_archives_stations(tmp_path):
    arguments, _, _ = write_station(tmp_path, "ghcnd")
    stations = tmp_path / "ghcnd-stations.txt"
    stations.write_text("USW00094728  40.7789  -73.9692   39.6 NY NEW YORK CNTRL PK TWR\n")
    archive = tmp_path / "archive"
    status, _, err = run("dimimport", "-o", str(archive), "--stations", str(stations), *arguments)
    assert status == 0, err
    for program in ("peryeardim", "dimsummary"):
        status, _, err = run(program, "-C", str(archive))
        assert status == 0, err
    summary = stationdim.read_summary(archive / "inf_fr_m.dat")
    assert summary.columns.tolist()[6:] == ["id", "name", "latitude", "longitude", "elevation"]
    assert summary.loc[0, ["id", "name", "latitude"]].tolist() == [
        "USW00094728", "NEW YORK CNTRL PK TWR", 40.7789]
    years = stationdim.read_per_year(archive / "F1v4.dat")
    assert years.attrs["id"] == "USW00094728" and years.attrs["station"] == 1
    # Without stations.csv beside them, the files read as they always did.
    (archive / "stations.csv").unlink()
    assert stationdim.read_summary(archive / "inf_fr_m.dat").shape[1] == 6
    assert stationdim.read_per_year(archive / "F1v4.dat").attrs == {}
