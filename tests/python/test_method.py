"""docs/method.md and its generator (docs/method/make_method.py): the page is
what the script writes at the head, and its fractional Brownian motion has
the covariance it should."""

import importlib.util
import os
import sys
from pathlib import Path

import numpy as np
import pytest

SOURCE = Path(os.environ.get("STATIONDIM_SOURCE_DIR", Path(__file__).resolve().parents[2]))


def generator():
    """make_method.py loaded by its path, as a module of the tests' own."""
    found = importlib.util.spec_from_file_location("method_page", SOURCE / "docs" / "method" /
                                                   "make_method.py")
    page = importlib.util.module_from_spec(found)
    found.loader.exec_module(page)
    return page


def test_the_noise_has_the_covariance_of_its_hurst_exponent():
    make = generator()
    rng = np.random.default_rng(3)
    for hurst in (0.3, 0.5, 0.7):
        noise = make.fractional_gaussian_noise(64, hurst, 20000, rng)
        for lag in (0, 1, 5):
            expected = 0.5 * (abs(lag + 1) ** (2 * hurst) - 2 * abs(lag) ** (2 * hurst)
                              + abs(lag - 1) ** (2 * hurst))
            measured = np.mean(noise[:, :64 - lag] * noise[:, lag:])
            assert abs(measured - expected) < 0.02, (hurst, lag)


def test_the_gaps_are_the_share_asked_for():
    make = generator()
    rng = np.random.default_rng(4)
    blocks = make.missing_days(0.2, True, rng)
    assert (blocks.sum(axis=1) == round(0.2 * make.DAYS)).all()
    assert abs(make.missing_days(0.2, False, rng).mean() - 0.2) < 0.01


def test_the_page_is_what_the_script_writes(tmp_path):
    pytest.importorskip("matplotlib")
    make = generator()
    os.environ.setdefault("MPLBACKEND", "Agg")
    argv = sys.argv
    sys.argv = ["make_method.py", "--docs", str(tmp_path)]
    try:
        make.main()
    finally:
        sys.argv = argv
    assert (tmp_path / "method.md").read_text() == (SOURCE / "docs" / "method.md").read_text()
    assert (tmp_path / "images" / "method_bias.png").stat().st_size > 10000
