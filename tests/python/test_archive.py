"""stationdim.open_archive (_archive.py) and stationdim.xarray.per_year on
it: every station with the bits of peryeardim, eagerly, lazily and on a
cluster of two worker processes, dated records on (station, time) and
undated ones on (station, record)."""

import numpy as np
import pytest

import stationdim
from conftest import SOURCE_DIR, run

xr = pytest.importorskip("xarray")
pd = pytest.importorskip("pandas")
pytest.importorskip("dask")
import stationdim.xarray  # noqa: E402  (needs xarray)

# A run of peryeardim's table and the keyword arguments of per_year that
# ask for the same rule.
RULES = {
    "zero": ([], {"missing": "zero"}),
    "gaps": (["--missing=-9999", "--gaps"], {"missing": "gap", "missing_codes": (-9999,)}),
    "drop": (["--drop-missing"], {"missing": "drop"}),
}


def peryeardim_table(folder, arguments):
    status, _, err = run("peryeardim", "-C", str(folder), "--table=table.csv", *arguments)
    assert status in (0, 1), err
    table = pd.read_csv(folder / "table.csv", float_precision="round_trip")
    (folder / "table.csv").unlink()
    return table


def assert_peryeardim_bits(years, table):
    """The dimensions of per_year, station by station and year by year, are
    the rows of peryeardim's table, bit for bit: the years a station lacks,
    and those alone, are NaN."""
    got = years.to_dataframe().reset_index()
    got = got[got.station.isin(table.station) & got.set_index(["station", "year"]).index.isin(
        table.set_index(["station", "year"]).index)]
    assert len(got) == len(table)
    assert got.year.tolist() == table.year.tolist()
    assert got.dimension.to_numpy().view(np.uint64).tolist() == \
        table.dimension.to_numpy().view(np.uint64).tolist()
    present = years.notnull().sum().item()
    assert present == table.dimension.notnull().sum()


@pytest.fixture
def imported(tmp_path):
    """The sample GHCN-Daily station imported by dimimport, stations.csv and all."""
    folder = tmp_path / "imported"
    ghcnd = SOURCE_DIR / "examples" / "ghcnd"
    status, _, err = run("dimimport", "ghcnd", "--element=TMAX", "--stations",
                         str(ghcnd / "ghcnd-stations.txt"), "-o", str(folder),
                         str(ghcnd / "XX000007004.dly"))
    assert status == 0, err
    return folder


def test_the_sample_archive_on_station_and_time(archive):
    with pytest.warns(stationdim.MissingStationWarning, match=r"F7005v4\.m02: .* left out"):
        ds = stationdim.open_archive(archive)
    assert ds["value"].dims == ("station", "time")
    assert ds.station.values.tolist() == [7001, 7002, 7003, 7004]
    assert ds.descriptor1.values.tolist() == [52.5, 48.1, 50.1, 53.6]
    assert ds.recorded.sum("time").values.tolist() == [7440, 7440, 7440, 7032]
    assert not ds["value"].where(~ds.recorded).notnull().any()
    first = np.loadtxt(archive / "F7001v4.m02", max_rows=2)
    assert ds.time.values[0] == np.datetime64("1961-01-01")
    assert ds["value"].sel(station=7001).values[:2].tolist() == first[:, 7].tolist()


@pytest.mark.parametrize("rule", RULES)
def test_per_year_of_the_sample_is_peryeardim(archive, rule):
    arguments, options = RULES[rule]
    table = peryeardim_table(archive, arguments)
    with pytest.warns(stationdim.MissingStationWarning):
        eager = stationdim.open_archive(archive)
        lazy = stationdim.open_archive(archive, chunks={"station": 3})
    assert lazy["value"].chunks == ((3, 1), (eager.time.size,))
    for ds in (eager, lazy):
        assert_peryeardim_bits(stationdim.xarray.per_year(ds, **options).compute(), table)


def test_an_imported_archive_on_a_cluster(imported, cluster_client):
    table = peryeardim_table(imported, RULES["gaps"][0])
    ds = stationdim.open_archive(imported, chunks=1)
    station = ds.isel(station=0)
    assert [station[c].item() for c in ("id", "name", "latitude", "longitude", "elevation",
                                         "element", "unit")] == [
        "XX000007004", "SAMPLE STATION 7004", 53.6, 10, 12, "TMAX", "degrees C"]
    assert ds["value"].attrs["units"] == "degrees C"
    # dimimport's missing days are NaN, each day of its years recorded.
    assert bool(ds.recorded.all()) and bool(ds["value"].isnull().any())
    years = cluster_client.compute(
        stationdim.xarray.per_year(ds, **RULES["gaps"][1]), sync=True)
    assert_peryeardim_bits(years, table)


def undated(folder, years):
    """An archive of two stations whose records carry no month or day, the
    years of station 2 given."""
    rng = np.random.default_rng(3)
    folder.mkdir()
    (folder / "inform2.dat").write_text("1 0 0\n2 0 0\n")
    for station, its_years in ((1, [1990] * 70 + [1991] * 80), (2, years)):
        lines = [f"{station} {y} 0 0 0 0 0 {v:.2f} 0 0 0 0 0 0"
                 for y, v in zip(its_years, np.cumsum(rng.standard_normal(len(its_years))))]
        (folder / f"F{station}v4.m02").write_text("\n".join(lines) + "\n")
    return folder


def test_records_without_dates_on_station_and_record(tmp_path):
    folder = undated(tmp_path / "undated", [1991] * 65 + [1993] * 70)
    table = peryeardim_table(folder, [])
    ds = stationdim.open_archive(folder)
    assert ds["value"].dims == ("station", "record")
    assert ds.recorded.sum("record").values.tolist() == [150, 135]
    assert np.isnan(ds.year.values[1, 135:]).all()
    years = stationdim.xarray.per_year(ds, missing="zero")
    assert years.year.values.tolist() == [1990, 1991, 1993]
    assert_peryeardim_bits(years, table)


def test_a_year_that_comes_back_names_its_station(tmp_path):
    folder = undated(tmp_path / "undated", [1991] * 61 + [1992] * 61 + [1991] * 61)
    with pytest.raises(ValueError, match=r"the year 1991 at station=2\.0 comes back"):
        stationdim.xarray.per_year(stationdim.open_archive(folder))


def test_faults_of_an_archive_are_named(archive):
    (archive / "F7002v4.m02").write_text("7002 1961 1 1 0 0 0 x 0 0 0 0 0 0\n")
    with pytest.raises(ValueError, match=r"F7002v4\.m02:1:.*"):
        stationdim.open_archive(archive)
    (archive / "F7002v4.m02").unlink()
    with pytest.warns(stationdim.MissingStationWarning):
        lazy = stationdim.open_archive(archive, chunks=2)
    # A record file that changes before its chunk is read is not taken for
    # the one opened: a record past the time axis, or one at a date it has.
    for station, date in ((7001, "2023 1 1"), (7004, "2011 1 1")):
        with open(archive / f"F{station}v4.m02", "a") as more:
            more.write(f"{station} {date} 0 0 0 1 0 0 0 0 0 0\n")
        with pytest.raises(ValueError, match=rf"F{station}v4\.m02: changed since the archive"):
            lazy["value"].compute()
        with pytest.warns(stationdim.MissingStationWarning):
            lazy = stationdim.open_archive(archive, chunks=2)
    with pytest.raises(FileNotFoundError):
        stationdim.open_archive(archive / "nowhere")
