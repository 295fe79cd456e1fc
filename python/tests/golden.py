"""The stored results the tests compare with: the program's golden res.txt
files and the study tool's golden studies."""

import io
import pathlib

import pandas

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

# The golden studies: name -> (study file, folder of summary.csv and timecourse.csv).
STUDIES = {
    "k_dependence": (ROOT / "examples" / "k_dependence" / "study.toml", GOLDEN / "study" / "k_dependence"),
    "endings": (GOLDEN / "study" / "endings" / "study.toml", GOLDEN / "study" / "endings"),
    "protocol": (GOLDEN / "study" / "protocol" / "study.toml", GOLDEN / "study" / "protocol"),
    "k0_beta": (GOLDEN / "study_k0_beta" / "study.toml", GOLDEN / "study_k0_beta"),
}


def read_csv(path_or_text):
    """A CSV of the study tool, every number the double its text denotes."""
    source = io.StringIO(path_or_text) if isinstance(path_or_text, str) else path_or_text
    return pandas.read_csv(source, float_precision="round_trip", keep_default_na=False, na_values=[""],
                           dtype={"stage": str})
