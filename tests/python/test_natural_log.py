"""The suite's logarithm against mpmath's at 400 bits, rounded to nearest.

Random doubles from the regions the estimator lives in and from the whole
range go through log_bits, which prints every stage: natural_log itself, the
double-double estimate and whether it decided, and the exact path at 256
bits. The hard cases the C++ tests use are checked here to be what mpmath
says they are.
"""

import random
import struct

import pytest

from conftest import SOURCE_DIR, run

mpmath = pytest.importorskip("mpmath")
from mpmath.libmp import round_nearest, to_float  # noqa: E402

mpmath.mp.prec = 400


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def double(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def reference(x):
    """ln x correctly rounded: 400 bits leave no double in doubt."""
    return to_float(mpmath.log(mpmath.mpf(x))._mpf_, rnd=round_nearest)


def stages(xs):
    status, out, err = run("log_bits", stdin="\n".join(str(bits(x)) for x in xs))
    assert status == 0, err
    rows = [line.split() for line in out.splitlines()]
    assert len(rows) == len(xs)
    return [
        (double(int(log)), double(int(high)), double(int(low)), decided == "1", int(exact))
        for log, high, low, decided, exact in rows
    ]


def draws(count, seed):
    rng = random.Random(seed)
    regions = [
        lambda: double(rng.randrange(1, 0x7FF0000000000000)),  # any positive double
        lambda: double(rng.randrange(1, 1 << 52)),  # subnormals
        lambda: rng.uniform(0.5, 2.0),
        lambda: 1.0 + rng.choice((-1, 1)) * rng.random() * 2.0 ** -rng.randrange(8, 53),
        lambda: float(mpmath.exp(rng.uniform(-14.0, 14.0))),  # 1/L(k): 1e-6 to 1e6
    ]
    return [regions[i % len(regions)]() for i in range(count)]


def test_random_doubles_are_correctly_rounded_at_every_stage():
    xs = [x for x in draws(60_000, 20270102) if x != 1.0]
    undecided = 0
    for x, (log, high, low, decided, exact) in zip(xs, stages(xs)):
        expected = reference(x)
        assert log == expected, x.hex()
        # The estimate keeps within the 2^-67 its rounding test relies on.
        exact_log = mpmath.log(mpmath.mpf(x))
        error = abs((mpmath.mpf(high) + mpmath.mpf(low) - exact_log) / exact_log)
        assert error < mpmath.mpf(2) ** -67, x.hex()
        if decided:
            assert high == expected, x.hex()
        else:
            undecided += 1
        assert exact != 0 and double(exact) == expected, x.hex()
    # The rounding test leaves one random double in about 6,000 to the exact
    # path; many more right next to 1, which these draws favour.
    assert 0 < undecided < len(xs) // 50


def test_hard_cases_hold_mpmaths_logarithm():
    lines = (SOURCE_DIR / "tests" / "natural_log_cases.txt").read_text().splitlines()
    cases = [line.split()[:2] for line in lines if line and not line.startswith("#")]
    assert len(cases) >= 30
    xs = [float.fromhex(x) for x, _ in cases]
    for (x, log), (ours, *_rest) in zip(cases, stages(xs)):
        assert float.fromhex(log) == reference(float.fromhex(x)), x
        assert ours == float.fromhex(log), x
