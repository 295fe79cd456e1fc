"""Benchmarks of the Python package against the engine and the study tool.

    /usr/bin/python3 python/bench/bench_cellsim.py [--build build] [--runs 10000] [--jobs N]

- the per-call overhead of cellsim.simulate: the call's wall time against
  the engine's own cost of the same run (simulate with no result file,
  timed inside the extension), medians of many calls;
- threads: the same runs through a ThreadPoolExecutor of 1 and of 8
  threads (the GIL is released while a run computes);
- a study on all cores: cellsim.study against `cellsim-study run` (the
  quick form's grid over pk and beta), best of three each.

Prints one markdown table per part. Speed is measured here, never asserted
by the tests.
"""

import argparse
import concurrent.futures
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]


def seconds_of(call, repeats):
    """The fastest and the median of `repeats` calls: on a shared machine
    the fastest is the call's own cost, the median what the load leaves."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times), statistics.median(times)


def per_call(cellsim, repeats):
    from cellsim import _cellsim

    print("| call (the example cell, 1250 steps) | fastest, µs | median, µs |")
    print("|---|---:|---:|")
    p = cellsim.example()
    values = list(p.values())
    cellsim.simulate(p).timecourse  # imports pandas, warms the caches
    engine = seconds_of(lambda: _cellsim.engine_seconds(values, 1), repeats)
    rest = seconds_of(lambda: cellsim.simulate(p), repeats)
    rows = seconds_of(lambda: cellsim.simulate(p, until="rows"), repeats)
    course = seconds_of(lambda: cellsim.simulate(p).timecourse, repeats)
    params = seconds_of(lambda: p.replace(pk=0.3), repeats)
    steady = seconds_of(lambda: cellsim.steady_state(p), repeats)
    for name, (fastest, median) in [
            ("the engine alone (C++ simulate, no result file, no time course)", engine),
            ("cellsim.simulate(p)", rest),
            ("  its overhead over the engine", (rest[0] - engine[0], rest[1] - engine[1])),
            ("cellsim.simulate(p, until=\"rows\") (res_txt formatted)", rows),
            ("cellsim.simulate(p).timecourse (the DataFrame built)", course),
            ("cellsim.steady_state(p) (the solve twice: row and eigenvalues)", steady),
            ("p.replace(pk=0.3)", params)]:
        print(f"| {name} | {fastest * 1e6:.1f} | {median * 1e6:.1f} |")
    print()


def slow_cell(cellsim):
    """A cell a hundred times slower than the golden one that never settles,
    in rows of 20,000 steps: ten rows, 200,000 steps."""
    never_settles = cellsim.Params.read(ROOT / "tests" / "golden" / "never_settles" / "data.txt")
    return never_settles.replace(hp=20000, beta=0.0002, pna=1e-4, pk=2e-4, pcl=1e-4)


def threads(cellsim, runs):
    """The same runs on 1 to 8 threads: short ones (the example, 1250 steps),
    where the GIL is held for the call's own Python work, and long ones
    (200,000 steps each, ten rows of a very slow cell), where it is held
    for almost nothing."""
    import numpy

    for label, count, cell, until in [
            ("the example, 1250 steps", runs, cellsim.example(), "rows"),
            ("200,000 steps", max(8, runs // 20), slow_cell(cellsim), "rows")]:
        cells = [cell.replace(pk=pk) for pk in numpy.geomspace(0.05, 0.8, count)]
        print(f"| threads ({count} runs of cellsim.simulate, {label}) | seconds | runs/s | speed-up |")
        print("|---|---:|---:|---:|")
        base = None
        for n in (1, 2, 4, 8):
            with concurrent.futures.ThreadPoolExecutor(n) as pool:
                list(pool.map(lambda p: cellsim.simulate(p, until=until), cells[:n]))  # start the threads
                start = time.perf_counter()
                list(pool.map(lambda p: cellsim.simulate(p, until=until), cells))
                seconds = time.perf_counter() - start
            base = base or seconds
            print(f"| {n} | {seconds:.3f} | {count / seconds:.0f} | {base / seconds:.2f} |")
        print()


def study(cellsim, build, count, jobs):
    tool = build / "cellsim-study"
    side = int(round(count ** 0.5))
    varies = [f"pk=0.05:0.8:{side}:log", f"beta=0.1:1:{side}"]
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        shutil.copy(ROOT / "examples" / "data.txt", tmp / "data.txt")
        best_tool = float("inf")
        for _ in range(3):
            out = tmp / "out"
            shutil.rmtree(out, ignore_errors=True)
            start = time.perf_counter()
            subprocess.run([str(tool), "run", "--base", str(tmp / "data.txt"), *sum((["--vary", v] for v in varies), []),
                            "-o", str(out), "-j", str(jobs), "--quiet"], check=True)
            best_tool = min(best_tool, time.perf_counter() - start)
        import numpy

        pk = numpy.geomspace(0.05, 0.8, side)
        beta = numpy.linspace(0.1, 1, side)
        best_py = float("inf")
        for _ in range(3):
            start = time.perf_counter()
            frame = cellsim.study({"base": str(tmp / "data.txt"),
                                   "axis": [{"pk": {"from": 0.05, "to": 0.8, "count": side, "scale": "log"}},
                                            {"beta": {"from": 0.1, "to": 1, "count": side}}]}, jobs=jobs)
            best_py = min(best_py, time.perf_counter() - start)
        assert len(frame) == side * side and len(pk) * len(beta) == len(frame)
    runs = side * side
    print(f"| a study of {runs} runs on {jobs} threads | seconds | runs/s |")
    print("|---|---:|---:|")
    print(f"| cellsim-study run (files written) | {best_tool:.2f} | {runs / best_tool:.0f} |")
    print(f"| cellsim.study (summary DataFrame) | {best_py:.2f} | {runs / best_py:.0f} |")
    print(f"| ratio | {best_py / best_tool:.2f} | |")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build")
    parser.add_argument("--runs", type=int, default=10000, help="runs of the study (a square grid)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count(), help="threads of the study")
    parser.add_argument("--calls", type=int, default=400, help="calls timed for the per-call figures")
    args = parser.parse_args()
    sys.path.insert(0, str(args.build / "python"))
    import cellsim

    print(f"cellsim {cellsim.__version__}, {os.cpu_count()} cores\n")
    per_call(cellsim, args.calls)
    threads(cellsim, 800)
    study(cellsim, args.build, args.runs, args.jobs)


if __name__ == "__main__":
    main()
