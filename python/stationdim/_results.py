"""The suite's result files read into pandas."""

import os
import re

from . import _core

_METADATA = ("id", "name", "latitude", "longitude", "elevation")


def _archive_stations(path):
    """The stations of the stations.csv beside the file at path, by number,
    or None where there is none."""
    beside = os.path.join(os.path.dirname(os.path.abspath(os.fspath(path))), "stations.csv")
    if not os.path.exists(beside):
        return None
    return _core.read_archive_stations(beside)


def _join_stations(table, path):
    """The table with the stations' own id, name and coordinates from the
    stations.csv beside it, joined on its station column."""
    stations = _archive_stations(path)
    if stations is None:
        return table
    for i, column in enumerate(_METADATA):
        table[column] = [stations.get(float(n), ("", "", float("nan"), float("nan"),
                                                 float("nan")))[i] for n in table["station"]]
    return table


def _read_table(path, columns):
    """A pandas DataFrame of the numbers of the result file at path, one row
    a line, with `columns` as its column names."""
    import pandas as pd

    path = os.fspath(path)
    with open(path, "rb") as file:  # FileNotFoundError names the path
        text = file.read()
    table = _core.number_table(text, path, len(columns))
    return pd.DataFrame(table, columns=list(columns))


def read_per_year(path):
    """A per-year dimension file of peryeardim (F<station>v4.dat) as a DataFrame.

    Columns: year, dimension (float64, NaN where the file says nan), one row
    a line. A malformed file is a ValueError naming its line; a missing one a
    FileNotFoundError. Where the archive's stations.csv lies beside it (as
    dimimport writes one), the station's id, name, latitude, longitude and
    elevation are in the DataFrame's attrs, with its number.
    """
    table = _read_table(path, ("year", "dimension"))
    stations = _archive_stations(path)
    match = re.fullmatch(r"F(.+)v4\.dat", os.path.basename(os.fspath(path)))
    if stations is not None and match:
        try:
            number = float(match.group(1))
        except ValueError:
            return table
        known = stations.get(number)
        if known is not None:
            table.attrs.update(dict(zip(_METADATA, known)), station=number)
    return table


def read_summary(path):
    """The summary of dimsummary (inf_fr_m.dat) as a DataFrame.

    Columns: station, descriptor1, descriptor2 (the two numbers the station
    list gives, latitude and longitude say), mean, min, max: the mean, the
    smallest and the largest yearly dimension of every station. Where the
    archive's stations.csv lies beside it, the columns id, name, latitude,
    longitude and elevation follow, the stations' own. A malformed file is a
    ValueError naming its line; a missing one a FileNotFoundError.
    """
    table = _read_table(path, ("station", "descriptor1", "descriptor2", "mean", "min", "max"))
    return _join_stations(table, path)


def read_station_dimensions(path):
    """The summary of yearavgdim (inf_fr_ye.dat) as a DataFrame.

    Columns: station, descriptor1, descriptor2, dimension: the dimension of
    every station's series of yearly means. A malformed file is a ValueError
    naming its line; a missing one a FileNotFoundError.
    """
    return _read_table(path, ("station", "descriptor1", "descriptor2", "dimension"))
