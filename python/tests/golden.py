"""The stored results the tests compare with: the program's golden res.txt
files and the study tool's golden studies."""

import io
import pathlib
import tomllib

import pandas
import pytest

import cellsim

# What needs a build with SUNDIALS' CVODE.
NEEDS_CVODE = pytest.mark.skipif(not cellsim._cellsim.has_cvode, reason="built without CVODE")

ROOT = pathlib.Path(__file__).resolve().parents[2]
GOLDEN = ROOT / "tests" / "golden"

# The golden runs of the program: case -> its data.txt.
RUNS = {
    "example": ROOT / "examples" / "data.txt",
    "nkcc": ROOT / "examples" / "nkcc" / "data.txt",
    "k_free": ROOT / "examples" / "k_free" / "data.txt",
    "hp_zero": GOLDEN / "hp_zero" / "data.txt",
    "low_sodium_later": GOLDEN / "low_sodium_later" / "data.txt",
    "never_settles": GOLDEN / "never_settles" / "data.txt",
}

# The study tool's golden studies: every folder of tests/golden with a
# summary.csv, its study file beside it. The worked example is the README's
# study file run with until = "rows" added, as the study tool's own golden
# test runs it.
_WORKED_EXAMPLE = ROOT / "examples" / "k_dependence" / "study.toml"
STUDY_FOLDERS = {d.parent.name: d.parent for d in sorted(GOLDEN.rglob("summary.csv"))}


def study_param(name):
    """The name as a test parameter, skipped where the study needs CVODE
    and the build has none."""
    return pytest.param(name, marks=NEEDS_CVODE) if run_options(name).get("method") == "cvode" else name


def study_table_of(name):
    """The study as cellsim.study takes it: its file, or for the worked
    example a dict of it with until = "rows"."""
    if name != "k_dependence":
        return STUDY_FOLDERS[name] / "study.toml"
    study_table = tomllib.loads(_WORKED_EXAMPLE.read_text())
    study_table["base"] = str((_WORKED_EXAMPLE.parent / study_table["base"]).resolve())
    study_table["run"] = {"until": "rows"}
    return study_table


def run_options(name):
    """The [run] table of a golden study: method, until, t_max."""
    study_table = study_table_of(name)
    if not isinstance(study_table, dict):
        study_table = tomllib.loads(study_table.read_text())
    return dict(study_table.get("run", {}))


def output_cadence(name):
    """The time course's cadence of a golden study: every, or interval."""
    study_table = study_table_of(name)
    if not isinstance(study_table, dict):
        study_table = tomllib.loads(study_table.read_text())
    output = study_table.get("output", {})
    return {key: output[key] for key in ("every", "interval") if key in output}


def read_csv(path_or_text):
    """A CSV of the study tool, every number the double its text denotes."""
    source = io.StringIO(path_or_text) if isinstance(path_or_text, str) else path_or_text
    return pandas.read_csv(source, float_precision="round_trip", keep_default_na=False, na_values=[""],
                           dtype={"stage": str})
