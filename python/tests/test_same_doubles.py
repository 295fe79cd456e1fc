"""The package gives the program's bytes and the study tool's doubles: res.txt
of every golden run byte for byte, and every field of every golden study's
summary (and time course) as the same double, call by call and study by
study."""

import csv
import math
import struct

import pandas
import pandas.testing
import pytest

import cellsim
from golden import GOLDEN, RUNS, STUDY_FOLDERS, output_cadence, read_csv, run_options, study_param, study_table_of


def same_double(a, b):
    """The very same double, the sign of a zero included; or both empty."""
    if a is None or b is None:
        return a is None and b is None
    if isinstance(a, str) or isinstance(b, str):
        return a == b
    return struct.pack("<d", a) == struct.pack("<d", b)


def golden_rows(folder, file="summary.csv"):
    with open(folder / file, newline="") as f:
        for row in csv.DictReader(f):
            yield {k: (None if v == "" else _number_or_text(v)) for k, v in row.items()}


def _number_or_text(text):
    try:
        return float(text)
    except ValueError:
        return text


def params_of(row):
    return cellsim.Params(*(row[name] for name in cellsim.PARAM_NAMES))


def assert_same_row(got, expected, where):
    for column, value in expected.items():
        if column in ("run",):
            continue
        assert column in got, f"{where}: no {column}"
        assert same_double(got[column], value), f"{where}: {column} = {got[column]!r}, summary.csv has {value!r}"


@pytest.mark.parametrize("case", sorted(RUNS))
def test_res_txt_is_the_programs_byte_for_byte(case):
    r = cellsim.simulate(cellsim.Params.read(RUNS[case]), until="rows")
    assert r.res_txt == (GOLDEN / case / "res.txt").read_bytes()


def staged(name):
    return "stage" in read_csv(STUDY_FOLDERS[name] / "summary.csv").columns


ONE_STAGE = [name for name in STUDY_FOLDERS if not staged(name)]


@pytest.mark.parametrize("name", [study_param(name) for name in ONE_STAGE])
def test_each_run_gives_every_field_of_the_study(name):
    folder = STUDY_FOLDERS[name]
    options = run_options(name)
    steady = options.get("method") == "steady"
    if steady:
        del options["method"]
    cadence = output_cadence(name)
    expected_course = read_csv(folder / "timecourse.csv")
    for row in golden_rows(folder):
        run = int(row["run"])
        if steady:
            r = cellsim.steady_state(params_of(row))
        else:
            r = cellsim.simulate(params_of(row), **cadence, **options)
        assert_same_row(r.row, row, f"{name} run {run}")
        # The named views are the same doubles as the row.
        assert same_double(r.state.U, row["U"]) and same_double(r.osor, row["osor"])
        if r.ending == "complete":
            assert same_double(float(r.fluxes["out", "Cl", "channel"]), row["out_Cl_channel"])
        else:
            assert r.fluxes is None
        if steady:
            continue
        course = expected_course[expected_course.run == run].drop(columns="run").reset_index(drop=True)
        if course.empty:  # a fault before the first row
            assert r.timecourse.empty and list(r.timecourse.columns) == list(course.columns)
        else:
            pandas.testing.assert_frame_equal(r.timecourse, course, check_exact=True, check_dtype=False)


def test_protocol_gives_every_field_of_the_study():
    folder = STUDY_FOLDERS["protocol"]
    rows = list(golden_rows(folder))
    expected_course = read_csv(folder / "timecourse.csv")
    stages = [
        {"name": "rest", "set": {"hp": 100}, "duration": "rest"},
        {"name": "pump x2", "scale": {"beta": 2}, "duration": 30},
        {"name": "hypotonic", "scale": {"na0": 0.7, "cl0": 0.7, "B0": 0.7}, "set": {"hp": 40}, "duration": 10.5},
    ]
    for run, pna in enumerate([0.01, 0.0002]):
        p = cellsim.example().replace(pna=pna)
        got = cellsim.protocol(p, stages, **run_options("protocol"))
        expected = [row for row in rows if int(row["run"]) == run]
        assert [r.stage for r in got.stages] == [row["stage"] for row in expected]
        for r, row in zip(got.stages, expected):
            assert_same_row(r.row, row, f"protocol run {run} stage {row['stage']}")
        course = expected_course[expected_course.run == run].drop(columns="run").reset_index(drop=True)
        pandas.testing.assert_frame_equal(got.timecourse, course, check_exact=True, check_dtype=False)


@pytest.mark.parametrize("name", [study_param(name) for name in sorted(STUDY_FOLDERS)])
@pytest.mark.parametrize("jobs", [1, 3, None])
def test_study_gives_the_study_tools_summary(name, jobs):
    folder = STUDY_FOLDERS[name]
    summary, course = cellsim.study(study_table_of(name), jobs=jobs, timecourse=True)
    pandas.testing.assert_frame_equal(summary, read_csv(folder / "summary.csv"), check_exact=True, check_dtype=False)
    expected_course = read_csv(folder / "timecourse.csv")
    if expected_course.empty:  # the steady state has no time course
        assert course.empty and list(course.columns) == list(expected_course.columns)
    else:
        pandas.testing.assert_frame_equal(course, expected_course, check_exact=True, check_dtype=False)


def test_study_from_a_dict_is_the_study_from_its_file():
    folder = STUDY_FOLDERS["endings"]
    expected = cellsim.study(folder / "study.toml")
    study_table = {"base": str(GOLDEN.parent.parent / "examples" / "data.txt"), "design": str(folder / "design.csv"),
            "output": {"every": 200}, "run": {"until": "rows"}}
    pandas.testing.assert_frame_equal(cellsim.study(study_table), expected, check_exact=True)
    # The base given as Params is written as a data.txt that reads back as the same doubles.
    study_table["base"] = cellsim.example()
    pandas.testing.assert_frame_equal(cellsim.study(study_table), expected, check_exact=True)


def test_sweep_is_a_grid_first_axis_slowest():
    import numpy

    pk = numpy.logspace(-1, numpy.log10(0.4), 3)
    frame = cellsim.sweep(cellsim.example(), k0=[1, 5], pk=pk, until="rows")
    assert list(frame.k0) == [1, 1, 1, 5, 5, 5]
    assert list(frame.pk) == list(pk) * 2
    for _, row in frame.iterrows():
        r = cellsim.simulate(cellsim.example().replace(k0=row.k0, pk=row.pk), until="rows")
        assert same_double(r.state.U, row.U) and same_double(r.row["AV"], row.AV)


@pytest.mark.parametrize("name", [study_param(n) for n in ONE_STAGE if run_options(n).get("method") != "steady"])
def test_steady_state_is_where_the_runs_of_a_study_come_to_rest(name):
    checked = 0
    for row in golden_rows(STUDY_FOLDERS[name]):
        if row["ending"] != "complete" or row["t_rest"] is None:
            continue
        s = cellsim.steady_state(params_of(row))
        assert s.ending == "complete" and s.at_rest and s.stable, f"{name} run {row['run']}"
        # The run stopped once its rates summed below 1e-8: it is that close, times tau.
        for field in ("na", "k", "cl", "VA", "U"):
            got, expected = getattr(s.state, field), row[field]
            assert abs(got - expected) <= 1e-6 * abs(expected) + 1e-8 * s.tau, f"{name} run {row['run']}: {field}"
        assert abs(s.fluxes["net", "Na", "pump"] - row["net_Na_pump"]) <= 1e-6 * abs(row["net_Na_pump"])
        checked += 1
    assert checked >= 1
