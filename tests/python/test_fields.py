"""stationdim.xarray: fields through apply_ufunc, lazily on Dask, and on a
cluster of two worker processes, with the bits of the plain numpy call."""

import numpy as np
import pytest

import stationdim

xr = pytest.importorskip("xarray")
pd = pytest.importorskip("pandas")
pytest.importorskip("dask")
import stationdim.xarray  # noqa: E402  (needs xarray)

DAYS = pd.date_range("2001-01-01", "2010-12-31", freq="D")


def make_field(lat=8, lon=10, seed=5):
    """Daily values of (time, lat, lon): a seasonal cycle, a random walk and
    noise, with a few missing days."""
    rng = np.random.default_rng(seed)
    t = np.arange(DAYS.size)[:, None, None]
    values = 10 * np.sin(2 * np.pi * t / 365.25) + np.cumsum(
        rng.standard_normal((DAYS.size, lat, lon)), axis=0) * 0.3 + rng.standard_normal(
        (DAYS.size, lat, lon))
    values[rng.random(values.shape) < 0.001] = np.nan
    return xr.DataArray(
        values, dims=("time", "lat", "lon"),
        coords={"time": DAYS, "lat": np.linspace(-40, 40, lat), "lon": np.linspace(0, 90, lon)},
        name="t2m",
    )


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and a.view(np.uint64).tolist() == b.view(np.uint64).tolist()


def test_a_chunked_field_is_lazy_and_has_the_bits_of_numpy():
    field = make_field()
    lazy = stationdim.xarray.higuchi_fd(field.chunk({"time": -1, "lat": 3, "lon": 4}),
                                        missing="drop")
    assert lazy.chunks is not None  # nothing computed yet
    assert lazy.dims == ("lat", "lon") and lazy.name == "dimension"
    assert lazy.attrs["kmax"] == 30 and "Higuchi" in lazy.attrs["method"]
    assert lazy.attrs["long_name"] == "fractal dimension"
    assert same_bits(lazy["lat"], field["lat"]) and same_bits(lazy["lon"], field["lon"])
    expected = stationdim.higuchi_fd(field.values, axis=0, missing="drop")
    assert same_bits(lazy.compute(), expected)
    assert same_bits(field.stationdim.higuchi_fd(missing="drop"), expected)


def test_per_year_of_a_field_has_the_bits_of_each_series():
    field = make_field(lat=3, lon=4)
    years = stationdim.xarray.per_year(field.chunk({"time": -1, "lat": 1}), kmax=20)
    assert years.dims == ("lat", "lon", "year")
    assert years["year"].values.tolist() == list(range(2001, 2011))
    assert years.attrs["kmax"] == 20
    expected = np.empty((3, 4, 10))
    for i in np.ndindex(3, 4):
        series = pd.Series(field.values[(slice(None),) + i], index=DAYS)
        expected[i] = stationdim.per_year(series, kmax=20).to_numpy()
    assert same_bits(years.compute(), expected)


def test_fields_that_cannot_be_estimated_say_why():
    field = make_field(lat=2, lon=2)
    with pytest.raises(ValueError, match="no dimension 'day'"):
        stationdim.xarray.higuchi_fd(field, dim="day")
    with pytest.raises(TypeError, match="an xarray DataArray is wanted"):
        stationdim.xarray.higuchi_fd(field.values)
    with pytest.raises(ValueError, match="kmax must be an integer from 2 to 10000"):
        stationdim.xarray.per_year(field, kmax=0)
    with pytest.raises(TypeError, match="the coordinate 'lat' must hold dates"):
        stationdim.xarray.per_year(field, dim="lat")
    with pytest.raises(ValueError, match="consists of multiple chunks"):
        stationdim.xarray.higuchi_fd(field.chunk({"time": 100}), missing="drop")


def test_a_bad_sample_is_named_by_its_coordinates_not_its_place_in_a_chunk():
    field = make_field(lat=5, lon=5)
    values = np.nan_to_num(field.values)
    values[10, 2, 3] = np.inf
    chunked = field.copy(data=values).chunk({"time": -1, "lat": 2, "lon": 2})
    where = "lat=0.0, lon=67.5, time=2001-01-11"
    with pytest.raises(ValueError, match=f"the sample at {where} is inf, not a finite number"):
        stationdim.xarray.higuchi_fd(chunked, missing="gap").compute()
    with pytest.raises(ValueError, match=f"the sample at {where} is inf"):
        stationdim.xarray.per_year(chunked, missing="raise").compute()
    values[10, 2, 3] = 0.0
    values[:, 1, 4] = 2.5
    with pytest.warns(stationdim.UndefinedDimensionWarning,
                      match="the series at lat=-20.0, lon=90.0: dimension undefined: constant"):
        stationdim.xarray.higuchi_fd(field.copy(data=values), missing="drop")


def test_per_year_of_a_cftime_field_with_days_left_out():
    pytest.importorskip("cftime")
    days = xr.cftime_range("2001-01-01", "2003-12-30", freq="D", calendar="360_day")
    rng = np.random.default_rng(12)
    values = np.cumsum(rng.standard_normal((days.size, 2)), axis=0)
    field = xr.DataArray(values, dims=("time", "x"), coords={"time": days})
    kept = np.ones(days.size, bool)
    kept[[30, 31, 400, 401, 402, 700]] = False
    years = stationdim.xarray.per_year(field.isel(time=kept).chunk({"time": -1}),
                                       min_valid="wmo").compute()
    assert years["year"].values.tolist() == [2001, 2002, 2003]
    gaps = np.where(kept[:, None], values, np.nan)
    for x in range(2):
        expected = [stationdim.higuchi_fd(gaps[360 * y:360 * (y + 1), x], missing="gap")
                    for y in range(3)]
        assert same_bits(years.isel(x=x), expected)


def test_a_netcdf_field_on_a_cluster_of_two_processes(tmp_path, cluster_client):
    pytest.importorskip("netCDF4")
    field = make_field(lat=40, lon=50)
    path = tmp_path / "field.nc"
    field.to_dataset().to_netcdf(path)
    with xr.open_dataset(path, chunks={"time": -1, "lat": 10, "lon": 25}) as opened:
        lazy = opened["t2m"]
        fd = stationdim.xarray.higuchi_fd(lazy, missing="zero")
        years = stationdim.xarray.per_year(lazy)
        fd, years = cluster_client.compute([fd, years], sync=True)
    workers = cluster_client.run(lambda: __import__("os").getpid())
    assert len(workers) == 2
    values = field.values
    assert same_bits(fd, stationdim.higuchi_fd(values, axis=0, missing="zero"))
    assert same_bits(years.sel(lat=field.lat[7], lon=field.lon[31]),
                     stationdim.per_year(pd.Series(values[:, 7, 31], index=DAYS)).to_numpy())
    assert same_bits(years.transpose("year", "lat", "lon"),
                     np.stack([stationdim.higuchi_fd(values[DAYS.year == y], axis=0,
                                                     missing="gap")
                               for y in range(2001, 2011)]))


@pytest.mark.parametrize("missing", ["gap", "drop", "zero"])
def test_per_year_of_a_field_takes_its_missing_rule(missing):
    field = make_field(lat=2, lon=2)
    values = field.values.copy()
    values[5:40, 0, 1] = 3000.0  # beyond the limit: missing
    field = field.copy(data=values)
    years = stationdim.xarray.per_year(field.chunk({"time": -1}), missing=missing).compute()
    for i in np.ndindex(2, 2):
        series = pd.Series(values[(slice(None),) + i], index=DAYS)
        assert same_bits(years[i], stationdim.per_year(series, missing=missing).to_numpy())
    assert not same_bits(years[0, 1], stationdim.xarray.per_year(
        field, missing="zero" if missing != "zero" else "gap")[0, 1])
