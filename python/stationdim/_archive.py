"""The suite's archive folder as an xarray Dataset, read by the programs' own reader.

An archive is a station list ("inform2.dat": a number and two descriptors
a station), a record file a station ("F<number>v4.m02": fourteen numbers a
record, the year 2nd, the value 8th), and, where dimimport wrote it,
"stations.csv" with each station's id, name, place, element and unit.

Records that carry dates (month and day 3rd and 4th, as dimimport writes
them) go on (station, time), the time axis every date any station has;
records that do not go on (station, record), with each record's year as a
coordinate. Either way the boolean coordinate `recorded` flags the cells
that are records of their station, and stationdim.xarray.per_year takes
only those, so that every station gets the bits of peryeardim.
"""

import os
import warnings

import numpy as np

from . import _core

_KNOWN = ("id", "name", "latitude", "longitude", "elevation", "element", "unit")
# datetime64[ns], which pandas and xarray index by, holds these years.
_FIRST_YEAR, _LAST_YEAR = 1678, 2261


class MissingStationWarning(UserWarning):
    """A station of the list whose record file cannot be read is left out."""


def _day_numbers(records):
    """Days since 1970-01-01 of each record's year, month and day, or None
    where one of them names no date of the proleptic Gregorian calendar."""
    years, months, days = records["years"], records["months"], records["days"]
    whole = np.all(np.isfinite(years) & (years == np.floor(years)) &
                   (years >= _FIRST_YEAR) & (years <= _LAST_YEAR) &
                   np.isin(months, np.arange(1, 13)) & np.isin(days, np.arange(1, 32)))
    if not whole:
        return None
    month = ((years - 1970) * 12 + months - 1).astype(np.int64).astype("datetime64[M]")
    dates = month.astype("datetime64[D]") + (days - 1).astype(np.int64)
    if np.any(dates.astype("datetime64[M]") != month):  # 31 June, 29 February 1900
        return None
    return dates.astype(np.int64)


def _dated(day_numbers):
    return day_numbers is not None and bool(np.all(np.diff(day_numbers) > 0))


class _Station:
    """What the first look at a station's records keeps: its dates (days
    since 1970, None where its records carry none in order) and count."""

    def __init__(self, number, path, records):
        self.number = number
        self.path = path
        self.count = len(records["values"])
        days = _day_numbers(records)
        self.days = days if _dated(days) else None
        self.years = records["years"]


def _read_records(path, missing):
    records = _core.station_records(path)
    for text in records["warnings"]:
        warnings.warn(text, UserWarning, stacklevel=4)
    values = records["values"]
    if len(missing):
        values[np.isin(values, np.asarray(missing, dtype=np.float64))] = np.nan
    return records


def _time_block(paths, counts, times, missing):
    """The values of the stations at `paths` on the time axis `times` (days
    since 1970), NaN and not recorded where a station has no record."""
    values = np.full((len(paths), len(times)), np.nan)
    recorded = np.zeros((len(paths), len(times)), dtype=bool)
    for row, (path, count) in enumerate(zip(paths, counts)):
        records = _read_records(path, missing)
        days = _day_numbers(records)
        at = np.searchsorted(times, days) if _dated(days) else None
        if at is None or len(days) != count or np.any(times[np.minimum(at, len(times) - 1)] != days):
            raise ValueError(f"{path}: changed since the archive was opened")
        values[row, at] = records["values"]
        recorded[row, at] = True
    return values, recorded


def _record_block(paths, counts, length, missing):
    """The values of the stations at `paths`, record by record, NaN and not
    recorded past a station's last record."""
    values = np.full((len(paths), length), np.nan)
    recorded = np.zeros((len(paths), length), dtype=bool)
    for row, (path, count) in enumerate(zip(paths, counts)):
        records = _read_records(path, missing)
        if len(records["values"]) != count:
            raise ValueError(f"{path}: changed since the archive was opened")
        values[row, :count] = records["values"]
        recorded[row, :count] = True
    return values, recorded


def _lazy(load, stations, chunk, width, *args):
    """The values and flags of every station as Dask arrays, `chunk`
    stations a chunk, each read by `load` where it is computed."""
    import dask
    import dask.array as dsa

    values, recorded = [], []
    for first in range(0, len(stations), chunk):
        part = stations[first:first + chunk]
        block = dask.delayed(load, pure=True, nout=2)(
            [s.path for s in part], [s.count for s in part], *args)
        values.append(dsa.from_delayed(block[0], (len(part), width), np.float64))
        recorded.append(dsa.from_delayed(block[1], (len(part), width), bool))
    return dsa.concatenate(values), dsa.concatenate(recorded)


def _station_chunk(chunks, count):
    if isinstance(chunks, dict):
        chunks = chunks.get("station", -1)
    if chunks in (-1, None):
        return max(count, 1)
    if isinstance(chunks, bool) or not isinstance(chunks, (int, np.integer)) or chunks < 1:
        raise ValueError(f"chunks must give a number of stations a chunk, not {chunks!r}")
    return int(chunks)


def _station_coordinates(folder, numbers, first, second):
    coords = {"station": ("station", numbers),
              "descriptor1": ("station", first), "descriptor2": ("station", second)}
    table = os.path.join(folder, "stations.csv")
    if not os.path.exists(table):
        return coords
    known = _core.read_archive_stations(table)
    unknown = ("", "", np.nan, np.nan, np.nan, "", "")
    for i, name in enumerate(_KNOWN):
        column = [known.get(float(n), unknown)[i] for n in numbers]
        coords[name] = ("station", np.asarray(column, dtype=object if i in (0, 1, 5, 6)
                                              else np.float64))
    return coords


def _value_attributes(coords):
    attrs = {"long_name": "the analysed value (the 8th number of each record)"}
    for name, key in (("element", "long_name"), ("unit", "units")):
        if name in coords and len(set(coords[name][1])) == 1 and coords[name][1][0]:
            attrs[key] = coords[name][1][0]
    return attrs


def open_archive(path=".", chunks=None, missing=(_core.ARCHIVE_MISSING_VALUE,)):
    """The archive folder at path as an xarray.Dataset.

    Parameters
    ----------
    path : str or path-like, default "."
        The folder: its station list "inform2.dat", the stations' record
        files F<number>v4.m02 and, where dimimport wrote it, stations.csv.
    chunks : int or dict, optional
        Read the records lazily, with Dask, this many stations a chunk
        (or {"station": n}), so that an archive larger than memory is
        computed on a cluster; a chunk's files are read where it is
        computed, so the workers must see the folder at the same path.
        Without chunks every record is read now, into numpy.
    missing : sequence of numbers, default (-9999,)
        Values that mean missing, which become NaN: dimimport writes -9999
        for a missing day. Every missing-value rule takes NaN as missing,
        so the numbers of per_year do not change.

    Returns
    -------
    xarray.Dataset
        The variable "value" (float64): each record's 8th number, on
        (station, time) where every record carries a date (month and day at
        positions 3 and 4) in order, with the time axis every date any
        station has; else on (station, record), with each record's year in
        the coordinate "year". The boolean coordinate "recorded" flags the
        records: elsewhere "value" is NaN and stationdim.xarray.per_year
        leaves the cell out, so that per_year(ds) gives each station the
        numbers of peryeardim (missing="zero"; missing="gap" with
        missing_codes=(-9999,) is peryeardim --missing=-9999 --gaps).
        Coordinates on "station": its number, descriptor1 and descriptor2
        (from the list), and, from stations.csv, id, name, latitude,
        longitude, elevation, element and unit.

    A listed station whose record file cannot be read is left out, with a
    MissingStationWarning, as peryeardim reports it; a malformed record
    file is a ValueError naming its line.
    """
    import xarray as xr

    folder = os.path.abspath(os.fspath(path))
    numbers, first, second, list_warnings = _core.station_list(
        os.path.join(folder, _core.STATION_LIST_NAME))
    for text in list_warnings:
        warnings.warn(text, UserWarning, stacklevel=2)
    stations, kept, loaded = [], [], []
    for i, number in enumerate(numbers):
        name = os.path.join(folder, _core.station_file_name(float(number), _core.RECORD_SUFFIX))
        try:
            records = _read_records(name, missing)
        except OSError as error:
            warnings.warn(f"{name}: {error.strerror}: the station is left out",
                          MissingStationWarning, stacklevel=2)
            continue
        stations.append(_Station(number, name, records))
        kept.append(i)
        loaded.append(records if chunks is None else None)
    coords = _station_coordinates(folder, numbers[kept], first[kept], second[kept])
    attrs = _value_attributes(coords)
    chunk = _station_chunk(chunks, len(stations))
    if stations and all(s.days is not None for s in stations):
        times = np.unique(np.concatenate([s.days for s in stations]))
        dims = ("station", "time")
        if chunks is None:
            values, recorded = _place(loaded, stations, times.size,
                                      lambda s: np.searchsorted(times, s.days))
        else:
            values, recorded = _lazy(_time_block, stations, chunk, times.size, times, missing)
        coords["time"] = ("time", times.astype("datetime64[D]").astype("datetime64[ns]"))
    else:
        length = max((s.count for s in stations), default=0)
        dims = ("station", "record")
        years = np.full((len(stations), length), np.nan)
        for row, station in enumerate(stations):
            years[row, :station.count] = station.years
        if chunks is None:
            values, recorded = _place(loaded, stations, length, lambda s: np.arange(s.count))
        else:
            values, recorded = _lazy(_record_block, stations, chunk, length, length, missing)
        coords["year"] = (dims, years)
    coords["recorded"] = (dims, recorded)
    data = xr.DataArray(values, dims=dims, coords=coords, attrs=attrs, name="value")
    return xr.Dataset({"value": data}, attrs={"source": folder})


def _place(loaded, stations, width, positions):
    values = np.full((len(stations), width), np.nan)
    recorded = np.zeros((len(stations), width), dtype=bool)
    for row, (records, station) in enumerate(zip(loaded, stations)):
        at = positions(station)
        values[row, at] = records["values"]
        recorded[row, at] = True
    return values, recorded
