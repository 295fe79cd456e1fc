"""Two figures of the bundled cell, drawn from Python with matplotlib:

- python_k_dependence.png: the resting potential against external K (raised in
  place of Na, so that the medium keeps its osmolarity) under three K
  permeabilities, with each ion's equilibrium potential of the control;
- python_pump_block.png: the potential and the cell volume while ouabain blocks
  the Na/K pump and after it is washed out.

    /usr/bin/python3 examples/python/figures.py [--out FOLDER]

(FOLDER: where the figures go, docs/ by default). Needs the package cellsim
(built into build/python, or installed into a virtual environment).
"""

import argparse
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no window
import matplotlib.pyplot as plt  # noqa: E402
import numpy  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "build" / "python"))  # the build's package, unless one is installed
import cellsim  # noqa: E402

MV_PER_U = 26.7


def k_dependence(out):
    """The resting potential over k0 from 1 to 40 mM (na0 = 145 - k0)."""
    cell = cellsim.example()
    k0 = numpy.geomspace(1, 40, 16)
    fig, ax = plt.subplots(figsize=(6.4, 4.4), layout="constrained")
    for pk, colour in zip([0.1, 0.2, 0.4], ["tab:blue", "tab:orange", "tab:green"]):
        frame = cellsim.study({"base": cell.replace(pk=pk), "axis": [{"k0": k0, "na0": 145 - k0}]})
        rest = frame[frame.at_rest == "yes"]  # every run here comes to rest
        ax.plot(rest.k0, rest.U, "o-", color=colour, ms=4, label=f"pk = {pk:g}")
    # The K equilibrium potential of the control cell's internal K, for comparison.
    control = cellsim.steady_state(cell)
    ax.plot(k0, MV_PER_U * numpy.log(k0 / control.state.k), "k--", lw=1, label="E_K (control k)")
    ax.set_xscale("log")
    ax.set_xlabel("external K, k0 (mM; na0 = 145 - k0)")
    ax.set_ylabel("resting potential U (mV)")
    ax.set_title("The resting potential follows external K")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.savefig(out / "python_k_dependence.png", dpi=110)
    plt.close(fig)
    return frame


def pump_block(out):
    """Ouabain stops the pump for 3000 of model time, then is washed out."""
    run = cellsim.protocol(cellsim.example(), every=50, stages=[
        {"name": "control", "duration": "rest"},
        {"name": "ouabain", "set": {"beta": 0}, "duration": 3000},
        {"name": "washout", "set": {"beta": 0.5}, "duration": 1500},
    ])
    course = run.timecourse
    at_rest = run["control"].state.VA
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(6.4, 5.6), sharex=True, layout="constrained")
    for name, colour in zip(["control", "ouabain", "washout"], ["tab:gray", "tab:red", "tab:blue"]):
        rows = numpy.flatnonzero(course.stage == name)
        part = course.iloc[max(rows[0] - 1, 0):rows[-1] + 1]  # from the row before: one unbroken line
        top.plot(part.t, part.U, color=colour, label=name)
        bottom.plot(part.t, part.VA / at_rest, color=colour)
    top.set_ylabel("U (mV)")
    top.set_title("A pump block: the cell depolarises and swells, then recovers")
    top.legend()
    bottom.set_ylabel("volume V/A, relative to rest")
    bottom.set_xlabel("model time")
    for ax in (top, bottom):
        ax.grid(True, alpha=0.3)
    fig.savefig(out / "python_pump_block.png", dpi=110)
    plt.close(fig)
    return run


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=pathlib.Path, default=ROOT / "docs", help="folder of the figures")
    out = parser.parse_args().out
    out.mkdir(parents=True, exist_ok=True)
    frame = k_dependence(out)
    run = pump_block(out)
    print(f"k0 {frame.k0.iloc[0]:g} .. {frame.k0.iloc[-1]:g} mM: U {frame.U.iloc[0]:.1f} .. {frame.U.iloc[-1]:.1f} mV "
          f"(pk 0.4)")
    for r in run.stages:
        print(f"{r.stage}: ending {r.ending}, t {r.t:.0f}, U {r.state.U:.2f} mV, VA {r.state.VA:.6f}")
    print(f"figures in {out}")


if __name__ == "__main__":
    main()
