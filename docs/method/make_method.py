"""Makes docs/method.md and its figures: what each rule for missing days does
to the yearly dimension, and how the dimension of a year depends on kmax.

    PYTHONPATH=build/test/python /usr/bin/python3 docs/method/make_method.py

Years of 365 values are fractional Brownian motion of Hurst exponent H, made
exactly by circulant embedding (Davies and Harte, 1987) from a fixed seed, so
that every run writes the same numbers. Their dimension should be 2 - H. Days
are removed at random one at a time, or in blocks of 10 to 30 days, and each
year is estimated under the three rules of the suite; the bias of a rule is
the mean, over the years, of its estimate less that of the same year with
every day, and the spread is the standard deviation of that difference.
"""

import argparse
import pathlib

import numpy as np

import stationdim

HURST = (0.3, 0.5, 0.7)
SHARES = (0.0, 0.01, 0.05, 0.1, 0.2, 0.3)
RULES = ("zero", "drop", "gap")
DAYS = 365
YEARS = 1000
# A year's values lie about this level, as a temperature in degrees C does,
# so that a missing day counted as 0 is the spike it is in an archive.
LEVEL = 10.0
SEED = 20270102


def fractional_gaussian_noise(n, hurst, count, rng):
    """`count` series of n samples of fractional Gaussian noise of unit
    variance, exactly, by the circulant embedding of its covariance."""
    lags = np.arange(n + 1, dtype=np.float64)
    two_h = 2 * hurst
    covariance = 0.5 * ((lags + 1) ** two_h - 2 * lags ** two_h + np.abs(lags - 1) ** two_h)
    row = np.concatenate([covariance, covariance[-2:0:-1]])  # 2n values
    eigenvalues = np.fft.fft(row).real
    if eigenvalues.min() < -1e-9:
        raise ValueError("the circulant embedding is not positive definite")
    scale = np.sqrt(np.clip(eigenvalues, 0, None) / row.size)
    noise = rng.standard_normal((count, row.size)) + 1j * rng.standard_normal((count, row.size))
    return np.fft.fft(scale * noise, axis=1).real[:, :n]


def years_of_motion(hurst, rng):
    """YEARS years of fractional Brownian motion about LEVEL."""
    return LEVEL + np.cumsum(fractional_gaussian_noise(DAYS, hurst, YEARS, rng), axis=1)


def missing_days(share, blocks, rng):
    """A mask of the missing days of every year: one at a time, or in
    blocks of 10 to 30 days, `share` of them in all."""
    mask = np.zeros((YEARS, DAYS), bool)
    if not blocks:
        mask[rng.random((YEARS, DAYS)) < share] = True
        return mask
    wanted = int(round(share * DAYS))
    for year in mask:
        while year.sum() < wanted:
            start, length = rng.integers(0, DAYS), rng.integers(10, 31)
            year[start:start + length] = True
            excess = year.sum() - wanted
            if excess > 0:
                year[np.flatnonzero(year)[-excess:]] = False
    return mask


def estimate(values, rule):
    """The dimension of each year under a rule, NaN on the missing days."""
    return stationdim.higuchi_fd(values, missing=rule)


def measure(rng):
    """Bias and spread of each rule: {(hurst, blocks, share, rule): (bias, spread)}."""
    results = {}
    whole_dimensions = {}
    for hurst in HURST:
        motion = years_of_motion(hurst, rng)
        whole = stationdim.higuchi_fd(motion)
        whole_dimensions[hurst] = whole
        for blocks in (False, True):
            for share in SHARES:
                mask = missing_days(share, blocks, rng)
                gapped = np.where(mask, np.nan, motion)
                for rule in RULES:
                    difference = estimate(gapped, rule) - whole
                    results[hurst, blocks, share, rule] = (difference.mean(), difference.std())
    return results, whole_dimensions


def kmax_curves(rng, largest=100):
    """The mean and spread over the years of the dimension for every kmax
    from 2 to `largest`, for each H."""
    curves = {}
    for hurst in HURST:
        scans = np.array([stationdim.higuchi_scan(year, kmax=largest)[1]
                          for year in years_of_motion(hurst, rng)])
        curves[hurst] = (scans.mean(axis=0), scans.std(axis=0))
    return np.arange(2, largest + 1), curves


def draw_bias(results, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(2, len(HURST), figsize=(12, 6.5), sharex=True)
    percent = 100 * np.asarray(SHARES)
    for row, blocks in enumerate((False, True)):
        for column, hurst in enumerate(HURST):
            ax = axes[row, column]
            for rule, style in zip(RULES, ("o-", "s-", "^-")):
                bias = np.array([results[hurst, blocks, s, rule][0] for s in SHARES])
                spread = np.array([results[hurst, blocks, s, rule][1] for s in SHARES])
                ax.errorbar(percent, bias, yerr=spread, fmt=style, capsize=3, label=rule)
            ax.axhline(0, color="grey", linewidth=0.8)
            ax.set_yscale("symlog", linthresh=0.01)
            ax.set_title(f"H = {hurst}, {'blocks of 10-30 days' if blocks else 'scattered'}")
            if row == 1:
                ax.set_xlabel("days missing (%)")
            if column == 0:
                ax.set_ylabel("bias of the yearly dimension")
    axes[0, 0].legend(title="missing days")
    figure.suptitle("Bias (mean) and spread (one standard deviation) against the same year "
                    f"without gaps, {YEARS} years of {DAYS} values each")
    figure.tight_layout()
    figure.savefig(path, dpi=90)
    plt.close(figure)


def draw_kmax(kmax, curves, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, ax = plt.subplots(figsize=(8, 4.5))
    for hurst in HURST:
        mean, spread = curves[hurst]
        line, = ax.plot(kmax, mean, label=f"H = {hurst}")
        ax.fill_between(kmax, mean - spread, mean + spread, color=line.get_color(), alpha=0.2)
        ax.axhline(2 - hurst, color=line.get_color(), linestyle=":", linewidth=1)
    ax.axvline(stationdim.DEFAULT_KMAX, color="grey", linestyle="--", linewidth=1)
    ax.set_xlabel("kmax")
    ax.set_ylabel("dimension")
    ax.set_title(f"Dimension of a {DAYS}-day year against kmax (mean and one standard deviation "
                 f"of {YEARS} years; dotted: 2 - H)", fontsize=9)
    ax.legend()
    figure.tight_layout()
    figure.savefig(path, dpi=90)
    plt.close(figure)


def table(results, blocks):
    lines = ["| H | rule | " + " | ".join(f"{100 * s:g} %" for s in SHARES[1:]) + " |",
             "| --- | --- | " + " | ".join("---" for _ in SHARES[1:]) + " |"]
    for hurst in HURST:
        for rule in RULES:
            cells = [f"{results[hurst, blocks, s, rule][0]:+.4f} ± {results[hurst, blocks, s, rule][1]:.4f}"
                     for s in SHARES[1:]]
            lines.append(f"| {hurst} | {rule} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def worst(results, rule, blocks, largest_share):
    return max(abs(results[h, blocks, s, rule][0]) for h in HURST for s in SHARES
               if s <= largest_share)


def document(results, whole, kmax, curves):
    def at(hurst, k, which=0):
        return curves[hurst][which][k - 2]

    gap_worst = max(worst(results, "gap", b, 0.3) for b in (False, True))
    drop_worst = max(worst(results, "drop", b, 0.2) for b in (False, True))
    zero_scattered = min(abs(results[h, False, 0.1, "zero"][0]) for h in HURST)
    spread = {rule: results[0.5, True, 0.2, rule][1] for rule in ("drop", "gap")}
    last = kmax[-1]
    return f"""# What the method gives on years with gaps

Made by `PYTHONPATH=build/test/python /usr/bin/python3 docs/method/make_method.py`
(the script writes this page and its two figures; its random numbers come from
a fixed seed, so every run writes the same).

Each year is {DAYS} values of fractional Brownian motion of Hurst exponent H
about a level of {LEVEL:g} (as a temperature in degrees C lies), made exactly by
circulant embedding (Davies and Harte, 1987); its dimension should be 2 - H.
Days are removed at random one at a time ("scattered") or in blocks of 10 to
30 days, and each year is estimated under the suite's three rules for a
missing day:

- **zero**: counted as 0, the archive's rule and the programs' default;
- **drop**: left out, the days on either side of a gap becoming neighbours
  (`--drop-missing`, `missing="drop"`);
- **gap**: kept in its place as a gap, L(k) taken over the pairs of two valid
  days and normalised by their number (`--gaps`, `missing="gap"`, the default of
  `stationdim.per_year`).

The bias is the mean over {YEARS} years of the estimate less that of the same
year with every day; the spread (after ±) is the standard deviation of that
difference, and the bias's own standard error is the spread over
{np.sqrt(YEARS):.1f}. The years' own dimensions with every day: mean
{", ".join(f"{whole[h].mean():.4f} (H = {h})" for h in HURST)}.

![bias and spread against the share of missing days](images/method_bias.png)

Scattered gaps:

{table(results, False)}

Gaps in blocks of 10 to 30 days:

{table(results, True)}

What it shows:

- Counted as 0, a missing day is a spike of the size of the level: a tenth of
  the days missing moves the dimension by {zero_scattered:.2f} at least, many times a
  station's spread from year to year (about 0.02); in blocks it mostly moves
  it the other way.
- Left out, the bias stays small while few days are missing and grows with
  them, most in blocks: up to {drop_worst:.3f} in magnitude at 20 % or less.
- Kept as gaps, the bias stays within {gap_worst:.4f} in magnitude up to 30 %, scattered or
  in blocks, the smallest of the three. Its spread grows as fewer pairs carry
  the estimate, and in blocks it is larger than that of the series closed up
  (at 20 % and H = 0.5: {spread["gap"]:.4f} against {spread["drop"]:.4f}): a single year's
  estimate scatters more, but the years' mean and a trend over them are not
  pulled aside.

So on a real archive, use `--missing=CODE --gaps` (`--missing=-9999 --gaps` for one
that `dimimport` wrote) and `--min-valid` for the years too incomplete to
trust; in Python, `stationdim.per_year` does so by default.

## Choosing kmax

![the dimension of a year against kmax](images/method_kmax.png)

The dimension of a {DAYS}-day year for every kmax from 2 to {last}, the mean and one
standard deviation over {YEARS} years, with 2 - H dotted. Fractional Brownian
motion has one dimension at every scale, so its mean hardly moves with kmax
(H = 0.5: {at(0.5, 2):.3f} at kmax 2, {at(0.5, stationdim.DEFAULT_KMAX):.3f} at {stationdim.DEFAULT_KMAX}, {at(0.5, last):.3f} at {last}), while
its spread grows, since a year holds few independent steps of the longer
intervals (H = 0.5: {at(0.5, 10, 1):.3f} at kmax 10, {at(0.5, stationdim.DEFAULT_KMAX, 1):.3f} at {stationdim.DEFAULT_KMAX}, {at(0.5, last, 1):.3f} at {last}). Real
series are not self-similar (a seasonal cycle, weather of a few days): their
dimension depends on the scales that kmax takes in. Look for the plateau of
your own series with `higuchi --scan` or `stationdim.higuchi_scan`, and use
the same kmax for every station you compare.

## Trends of the yearly dimension

`dimsummary --table=FILE --trend`, for every station of an archive, and
`stationdim.trend(years)`, for the Series that `stationdim.per_year` gives (or
its table with `fit=True`), ask whether a station's yearly dimension changes
over the decades, and how surely; both call the C++ core
(`core/analysis/src/trend.cpp`). Over the years with a dimension (ten at
least; fewer give NaN with a warning):

- the **Theil-Sen slope**, the median of the slopes of every pair of years,
  per decade; it is not moved by a few odd years, as a least-squares line is;
- its **95 % interval** (Sen, 1968): the slopes of ranks (N' -+ 1.96 sigma) / 2
  of the N' sorted pair slopes, sigma^2 the variance of the Mann-Kendall
  statistic, as SciPy's `theilslopes` takes them;
- the **Mann-Kendall test's** two-sided p-value: S, the concordant less the
  discordant pairs of years, against its variance n (n - 1) (2n + 5) / 18
  less, for each group of t tied dimensions, t (t - 1) (2t + 5) / 18, without a
  continuity correction (as SciPy's `kendalltau` with `method="asymptotic"`).

The caveat: the test takes the years as independent. A station's yearly
dimensions are serially correlated (a dry decade, a change of instrument),
which makes the p-value too small, so that trends look surer than they are.
Read a small p as a hint to look, not as proof, and prefer the interval of
the slope; an archive of many stations also tests many trends at once, and
about one in twenty of them will have p below 0.05 by chance alone.
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--docs", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parents[1],
                        help="the docs folder to write into (default: the project's)")
    folder = parser.parse_args().docs
    rng = np.random.default_rng(SEED)
    results, whole = measure(rng)
    kmax, curves = kmax_curves(rng)
    (folder / "images").mkdir(parents=True, exist_ok=True)
    draw_bias(results, folder / "images" / "method_bias.png")
    draw_kmax(kmax, curves, folder / "images" / "method_kmax.png")
    (folder / "method.md").write_text(document(results, whole, kmax, curves))


if __name__ == "__main__":
    main()
