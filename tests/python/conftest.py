"""What the Python tests share: the suite's built programs, run in fresh folders."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

SOURCE_DIR = Path(os.environ.get("STATIONDIM_SOURCE_DIR", Path(__file__).resolve().parents[2]))
ARCHIVE = SOURCE_DIR / "examples" / "archive"


def pytest_report_header(config):
    return f"interpreter: {sys.executable}"


def program(name):
    """The path of a built program, from the variable CTest sets."""
    variable = f"STATIONDIM_{name.upper()}"
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set: run these tests through ctest")
    return path


def run(name, *arguments, stdin="", cwd=None):
    """A built program's run: (exit status, standard output, standard error)."""
    done = subprocess.run(
        [program(name), *arguments], input=stdin, capture_output=True, text=True, cwd=cwd
    )
    return done.returncode, done.stdout, done.stderr


@pytest.fixture
def archive(tmp_path):
    """A fresh copy of the sample archive."""
    folder = tmp_path / "archive"
    shutil.copytree(ARCHIVE, folder)
    return folder


@pytest.fixture(scope="module")
def cluster_client():
    """A Dask client of a cluster of two worker processes."""
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=":0") as cluster:
        with distributed.Client(cluster) as client:
            yield client
