"""The suite's result files read into pandas."""

import os

from . import _core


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
    FileNotFoundError.
    """
    return _read_table(path, ("year", "dimension"))


def read_summary(path):
    """The summary of dimsummary (inf_fr_m.dat) as a DataFrame.

    Columns: station, descriptor1, descriptor2 (the two numbers the station
    list gives, latitude and longitude say), mean, min, max: the mean, the
    smallest and the largest yearly dimension of every station. A malformed
    file is a ValueError naming its line; a missing one a FileNotFoundError.
    """
    return _read_table(path, ("station", "descriptor1", "descriptor2", "mean", "min", "max"))


def read_station_dimensions(path):
    """The summary of yearavgdim (inf_fr_ye.dat) as a DataFrame.

    Columns: station, descriptor1, descriptor2, dimension: the dimension of
    every station's series of yearly means. A malformed file is a ValueError
    naming its line; a missing one a FileNotFoundError.
    """
    return _read_table(path, ("station", "descriptor1", "descriptor2", "dimension"))
