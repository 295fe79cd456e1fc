"""The tests import the package from the release build (build/python), or
whatever PYTHONPATH gives first; CELLSIM_BUILD names another build folder."""

import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
_build = pathlib.Path(os.environ.get("CELLSIM_BUILD", ROOT / "build")) / "python"
if _build.is_dir() and str(_build) not in sys.path:
    sys.path.insert(0, str(_build))
