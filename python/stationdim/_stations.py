"""Station files of outside archives read into pandas, by the suite's C++ readers.

Each reader returns one station's daily values as a pandas Series with a
DatetimeIndex over every calendar day of every year in which the file gives
any day, NaN where a day is missing (given as missing, failed a quality
check, a sentinel, or not given), and the station's metadata in ``attrs``:
id, name, latitude, longitude, elevation (NaN where unknown), element and
unit. These are exactly the days and values that ``dimimport`` writes into a
station's record file, so ``per_year(series, missing="drop")`` gives the
numbers of ``dimimport`` then ``peryeardim --drop-missing``.
"""

import os
import warnings

import numpy as np

from . import _core


class SkippedValueWarning(UserWarning):
    """A value the reader left out: one in a month slot that is no date."""


_METADATA = ("id", "name", "latitude", "longitude", "elevation", "element", "unit")


def _paths(path):
    paths = [os.fspath(path)] if isinstance(path, (str, bytes, os.PathLike)) else [
        os.fspath(each) for each in path]
    for each in paths:
        os.stat(each)  # FileNotFoundError naming the path
    return paths


def _station_series(stations, paths, station, elements=(), element=""):
    import pandas as pd

    if station is not None:
        chosen = [each for each in stations if each["id"] == str(station)]
        if not chosen:
            raise ValueError(f"{paths[0]} holds no station {station!r}")
        found = chosen[0]
    elif len(stations) == 1:
        found = stations[0]
    elif not stations:
        held = f": it holds {', '.join(elements)}" if elements else ""
        raise ValueError(f"{paths[0]} holds no {element or 'values of the element asked for'}"
                         f"{' values' if element else ''}{held}")
    else:
        ids = ", ".join(each["id"] for each in stations[:5])
        raise ValueError(
            f"{paths[0]} holds {len(stations)} stations ({ids}...): name one with station="
        )
    index = pd.DatetimeIndex(found["days"].astype("datetime64[D]"), name="date")
    series = pd.Series(found["values"], index=index, name=found["element"])
    series.attrs.update({key: found[key] for key in _METADATA})
    return series


def _read(format, path, station=None, **request):
    paths = _paths(path)
    stations, said, elements = _core.read_stations(format, paths, **request)
    for text in said:
        warnings.warn(text, SkippedValueWarning, stacklevel=3)
    return _station_series(stations, paths, station, elements, request.get("element", ""))


def read_ghcnd(path, element, stations=None, station=None):
    """One station's ``element`` (TMAX, TMIN, PRCP...) from a GHCN-Daily file.

    ``path`` is a ``.dly`` file, or a by-station CSV file when it ends in
    ``.csv``. Values in tenths (temperatures, precipitation) become whole
    units; a value of -9999 or with a quality flag is NaN. ``stations``, the
    path of ghcnd-stations.txt, fills in the name, coordinates and elevation.
    ``station`` picks one station of a file that holds several.
    """
    path = os.fspath(path)
    format = "ghcnd-csv" if str(path).lower().endswith(".csv") else "ghcnd"
    series = _read(format, path, station, element=element)
    if stations is not None:
        _fill_metadata(series, _core.read_station_list("ghcnd", os.fspath(stations)), stations)
    return series


def _fill_metadata(series, known, stations):
    """The name (where the series has none), coordinates and elevation of
    the series' station from a station list read by the core."""
    entry = known.get(series.attrs["id"])
    if entry is None:
        warnings.warn(f"station {series.attrs['id']} is not in {os.fspath(stations)}: "
                      "no name or coordinates", UserWarning, stacklevel=3)
        return
    name, latitude, longitude, elevation = entry
    series.attrs.update(name=series.attrs["name"] or name, latitude=latitude,
                        longitude=longitude, elevation=elevation)


def read_ecad(path, element=None, keep_suspect=False, stations=None):
    """The series of an ECA&D series file (TG_STAID000001.txt, say).

    ``element`` names the value column (default: the one after DATE); its
    unit comes from the header, tenths becoming whole units, or where the
    header does not say, from the element's code as ECA&D documents it.
    Quality 9 and -9999 are NaN, and so is quality 1 (suspect) unless
    ``keep_suspect``. ``stations``, the path of ECA&D's stations.txt, fills
    in the coordinates and elevation.
    """
    series = _read("ecad", path, element=element or "", keep_suspect=keep_suspect)
    if stations is not None:
        _fill_metadata(series, _core.read_station_list("ecad", os.fspath(stations)), stations)
    return series


def read_gsod(path, column, station=None):
    """One station's ``column`` (TEMP, MAX, MIN, PRCP...) from GSOD CSV files.

    ``path`` is one file or a list of them (GSOD has one a station and
    year): the years of one station are merged. The sentinels (9999.9,
    999.9, 99.99, by column) are NaN; the values keep GSOD's units.
    """
    return _read("gsod", path, station, element=column)


def read_dated_csv(path, date, value, id=None, delimiter=",", header=False, missing=(),
                   station=None):
    """One station's values from a CSV of dated daily values.

    ``date``, ``value`` and ``id`` are columns: a number from 1, or a name of
    the header line (which a name implies; ``header=True`` says so for
    numbers). Dates are YYYY-MM-DD. An empty value, NaN, inf and the numbers in
    ``missing`` are NaN. Without ``id`` the file is one station, named after
    it; with it, ``station`` picks one of several.
    """
    if len(delimiter) != 1:
        raise ValueError(f"one delimiter character is wanted, not {delimiter!r}")
    for name, column in (("date", date), ("value", value), ("id", id)):
        if isinstance(column, int) and column < 1:
            raise ValueError(f"{name}: column numbers start at 1")
    return _read("csv", path, station, id="" if id is None else str(id), date=str(date),
                 value=str(value), delimiter=delimiter, header=bool(header),
                 missing_codes=[float(code) for code in missing])
