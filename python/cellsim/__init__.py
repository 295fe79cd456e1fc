"""cellsim: the ion and water balance of one animal cell, from Python.

The engine of the program ``cellsim`` and the runner of the study tool
``cellsim-study``, one ``import`` away, with the very doubles they compute::

    import cellsim
    p = cellsim.example()                    # the bundled cell (examples/data.txt)
    r = cellsim.simulate(p.replace(pk=0.4))  # one run
    r.state.U, r.osor, r.fluxes["net", "K", "pump"]
    frame = cellsim.sweep(p, k0=[1, 2.5, 5, 10])   # a study on every core

The five calls:

- :func:`simulate` -- one run, on to rest, or as ``cellsim`` runs it
  (``res_txt`` then holds the bytes it would write);
- :func:`steady_state` -- the steady state solved directly, with the
  eigenvalues of the dynamics there;
- :func:`protocol` -- one cell through stages (``set``, ``scale``,
  ``duration``, as in a study file);
- :func:`study` -- a study file (or the same as a dict) run in this process on
  every core, its summary as a pandas DataFrame;
- :func:`sweep` -- the common study: a grid over some parameters of a base.

Runs release the GIL: threads of a ``concurrent.futures.ThreadPoolExecutor``
run cells side by side, and :func:`study` uses every core by itself. Ctrl-C
stops a long study: the runs begun finish, then ``KeyboardInterrupt``.

pandas is needed for the calls that return frames (``timecourse``,
:func:`study`, :func:`sweep`), numpy for ``fluxes``; both are imported when
first used.
"""

from __future__ import annotations

import dataclasses
import json
import math
import os
import tempfile
from typing import Any, Iterable, Mapping, Optional, Sequence, Union

from . import _cellsim

__version__: str = _cellsim.version

#: The 17 parameters, in the order of data.txt.
PARAM_NAMES: tuple = _cellsim.param_names

#: The model time a run until="rest" stops at, at rest or not, unless t_max says otherwise.
DEFAULT_T_MAX: float = _cellsim.default_t_max

#: A study file's or a value's mistake (a ValueError), with the study tool's
#: own one-line message: the file, line and column, or the parameter.
InputError = _cellsim.InputError

__all__ = [
    "Fault",
    "Fluxes",
    "InputError",
    "DEFAULT_T_MAX",
    "PARAM_NAMES",
    "Params",
    "Protocol",
    "Result",
    "State",
    "SteadyState",
    "example",
    "protocol",
    "simulate",
    "steady_state",
    "study",
    "sweep",
]

_EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "example_data.txt")


class Fault(Exception):
    """A fault of the program: its number and the place that raised it.

    Raised by :meth:`Params.read` and :meth:`Params.parse` for a parameter
    file the program's reader refuses (``number`` 106, an invalid number);
    the ``fault`` of a :class:`Result` whose run ended by a fault (200 a
    division by zero, 205 an overflow, 207 an invalid operation). The message
    is the program's console line, e.g. ``Runtime error 106 at 0010:0003.``
    For a number the reader refuses, ``parameter`` names the parameter it
    was read for and ``offset`` is the byte of the text where it starts
    (else both are None).
    """

    def __init__(self, number: int, place: str, parameter: Optional[str] = None, offset: Optional[int] = None):
        super().__init__(f"Runtime error {number:03d} at {place}.")
        self.number = number
        self.place = place
        self.parameter = parameter
        self.offset = offset

    def __reduce__(self):
        return (Fault, (self.number, self.place, self.parameter, self.offset))

    def __eq__(self, other):
        return isinstance(other, Fault) and (self.number, self.place) == (other.number, other.place)

    def __hash__(self):
        return hash((self.number, self.place))


# ---------------------------------------------------------------------------
# Parameters


@dataclasses.dataclass(frozen=True)
class Params:
    """The 17 parameters of a run, named as in data.txt and the study files.

    The medium ``na0 k0 cl0 B0``; the initial cell ``kv na_init k_init
    cl_init`` (the three concentrations are multiplied by ``kv``); the pump
    ``beta gamma``; the channels ``pna pk pcl``; the cotransporters ``inc
    ikc inkcc``; ``hp`` integration steps of 0.1 between two table rows.

    Values are kept as the program's reader would take them (a magnitude
    below 2^-128 reads as 0); one that data.txt cannot hold raises
    :class:`InputError`. Params are immutable: :meth:`replace` gives a
    changed copy.
    """

    na0: float
    k0: float
    cl0: float
    B0: float
    kv: float
    na_init: float
    k_init: float
    cl_init: float
    beta: float
    gamma: float
    pna: float
    pk: float
    pcl: float
    inc: float
    ikc: float
    inkcc: float
    hp: int

    def __post_init__(self):
        values = _cellsim.checked_params([getattr(self, name) for name in PARAM_NAMES])
        for name, value in zip(PARAM_NAMES, values):
            object.__setattr__(self, name, int(value) if name == "hp" else float(value))

    @classmethod
    def read(cls, path: Union[str, os.PathLike]) -> "Params":
        """Reads a parameter file (data.txt) with the program's own reader.

        Raises :class:`Fault` where the program would end with a fault
        (106: a number it cannot read) and OSError when the file cannot be
        opened.
        """
        with open(path, "rb") as f:
            return cls.parse(f.read())

    @classmethod
    def parse(cls, text: Union[str, bytes]) -> "Params":
        """Reads the text of a parameter file: a title line, the 17 numbers
        in any layout, a comment line. Missing trailing numbers read as 0, as
        in the program. Raises :class:`Fault` as :meth:`read` does."""
        if isinstance(text, str):
            text = text.encode("latin-1")
        values, number, place, parameter, offset = _cellsim.parse_params(text)
        if number:
            raise Fault(number, place, parameter, offset)
        return cls(*values)

    def replace(self, **changes: float) -> "Params":
        """A copy with some parameters changed: ``p.replace(pk=0.4, beta=0)``."""
        for name in changes:
            if name not in PARAM_NAMES:
                raise TypeError(f"unknown parameter {name!r}; the parameters are {' '.join(PARAM_NAMES)}")
        return dataclasses.replace(self, **changes)

    def values(self) -> tuple:
        """The 17 values in the order of data.txt."""
        return tuple(getattr(self, name) for name in PARAM_NAMES)

    def as_dict(self) -> dict:
        """The parameters by name, in the order of data.txt."""
        return dict(zip(PARAM_NAMES, self.values()))

    def data_txt(self) -> str:
        """The text of a data.txt for these parameters, which the program
        reads back as the very same doubles."""
        return _cellsim.data_file_text(list(self.values()))


def example() -> Params:
    """The bundled cell, examples/data.txt: the medium 140/5/120 mM Na/K/Cl,
    pump beta 0.5, gamma 1.5, channels pna 0.01, pk 0.2, pcl 0.1, hp 250."""
    return Params.read(_EXAMPLE)


# ---------------------------------------------------------------------------
# Results

_DIRECTIONS = ("net", "in", "out")
_IONS = ("Na", "K", "Cl")
_PATHWAYS = ("pump", "channel", "nc", "kc", "nkcc")
_STATE_FIELDS = ("t", "u", "U", "na", "k", "cl", "VA", "AV", "z", "prna", "prk", "prcl", "mun", "muk", "mucl")
_FLUX_COLUMNS = tuple(f"{d}_{i}_{p}" for d in _DIRECTIONS for i in _IONS for p in _PATHWAYS)


@dataclasses.dataclass(frozen=True)
class State:
    """The cell at the end of a run (fields None where the run did not get
    that far, e.g. every field after a fault).

    ``t`` model time; ``u`` the membrane potential / 26.7 mV and ``U`` in mV;
    ``na k cl`` internal concentrations; ``VA`` the relative volume V/A and
    ``AV`` its inverse, the impermeant solute; ``z`` its mean charge;
    ``prna prk prcl`` the rates of the last step; ``mun muk mucl`` the
    electrochemical potential differences (mV; None where the medium lacks
    the ion).
    """

    t: Optional[float]
    u: Optional[float]
    U: Optional[float]
    na: Optional[float]
    k: Optional[float]
    cl: Optional[float]
    VA: Optional[float]
    AV: Optional[float]
    z: Optional[float]
    prna: Optional[float]
    prk: Optional[float]
    prcl: Optional[float]
    mun: Optional[float]
    muk: Optional[float]
    mucl: Optional[float]


class Fluxes:
    """The flux of every ion through every pathway at the end of a run, a
    (3, 3, 5) array with named axes: ``direction`` (net, in, out) x ``ion``
    (Na, K, Cl) x ``pathway`` (pump, channel, nc, kc, nkcc). A flux is
    positive into the cell; net = in + out cell by cell.

    Index by names or positions: ``f["net", "K", "pump"]``, ``f["in"]`` (a
    3 x 5 array); ``numpy.asarray(f)`` is the array; :meth:`frame` the same
    as a DataFrame with a (direction, ion) index and a column per pathway.
    """

    axes = ("direction", "ion", "pathway")
    labels = {"direction": _DIRECTIONS, "ion": _IONS, "pathway": _PATHWAYS}

    def __init__(self, values: Sequence[float]):
        import numpy

        self.array = numpy.asarray(values, dtype=float).reshape(3, 3, 5)
        self.array.flags.writeable = False

    def _position(self, axis: int, key):
        if isinstance(key, str):
            names = self.labels[self.axes[axis]]
            if key not in names:
                raise KeyError(f"{key!r} is not a {self.axes[axis]}; those are {', '.join(names)}")
            return names.index(key)
        return key

    def __getitem__(self, key):
        if not isinstance(key, tuple):
            key = (key,)
        return self.array[tuple(self._position(i, k) for i, k in enumerate(key))]

    def __array__(self, dtype=None):
        return self.array if dtype is None else self.array.astype(dtype)

    def frame(self):
        """The table as a DataFrame: a row per (direction, ion), a column per pathway."""
        import pandas

        index = pandas.MultiIndex.from_product([_DIRECTIONS, _IONS], names=["direction", "ion"])
        return pandas.DataFrame(self.array.reshape(9, 5), index=index,
                                columns=pandas.Index(_PATHWAYS, name="pathway"))

    def __repr__(self):
        return f"Fluxes(net Na {self.array[0, 0].tolist()}, ...)"


def _frame(columns):
    """A DataFrame of the columns _cellsim read back from a table's text."""
    import pandas

    return pandas.DataFrame(columns, copy=False)


def _row_dicts(columns):
    """The rows of the columns as dicts of Python values (None for empty)."""
    names = list(columns)
    values = [[None if v != v else v for v in columns[n].tolist()] for n in names]  # v != v: NaN
    return [dict(zip(names, row)) for row in zip(*values)]


class Result:
    """One run (or one stage of a protocol): how it ended and the cell it left.

    ``ending``: "complete", or an early stop ("bad_initial_data",
    "range_not_found", "low_sodium", "swelling", "no_potential", or with
    CVODE "cvode_<its flag>"), or "fault" (``fault`` then holds the
    :class:`Fault`). ``steps`` integration steps of 0.1 taken; ``t`` the
    model time at the end; ``t_rest`` the time of the first step at rest
    (None if none); ``at_rest`` whether the final state passes the rest
    test. ``state`` the final :class:`State`; ``fluxes`` (:class:`Fluxes`)
    and ``osor`` (the pump's share of the K uptake; None when undefined) for
    a complete run. ``timecourse`` the rows of the time course as a
    DataFrame; ``res_txt`` the bytes ``cellsim`` writes (for
    ``until="rows"``, else None). ``row`` is every column of the study
    tool's summary row, by name.
    """

    def __init__(self, row: Mapping[str, Any], params: Params, timecourse_text: Optional[str] = None,
                 res_txt: Optional[bytes] = None):
        self.row = dict(row)
        self.params = params
        self.stage = row.get("stage")
        self.ending = row["ending"]
        self.fault = Fault(int(row["fault"]), row["place"]) if self.ending == "fault" else None
        self.steps = int(row["steps"])
        self.t = row["t"]
        self.t_rest = row["t_rest"]
        self.state = State(*(row[name] for name in _STATE_FIELDS))
        self.at_rest = row["at_rest"] == "yes"
        self._fluxes = None
        self.osor = row["osor"]
        self.res_txt = res_txt
        self._timecourse_text = timecourse_text
        self._timecourse = None

    @property
    def fluxes(self) -> Optional[Fluxes]:
        """The flux breakdown at the end of a complete run (None otherwise)."""
        if self._fluxes is None and self.ending == "complete":
            row = self.row
            self._fluxes = Fluxes([row[name] for name in _FLUX_COLUMNS])
        return self._fluxes

    @property
    def timecourse(self):
        """The time course as a DataFrame: the columns of the study tool's
        timecourse.csv (step, t, u, U, na, k, cl, VA, the rates, ...), all
        but its run column."""
        if self._timecourse is None and self._timecourse_text is not None:
            columns = _cellsim.table_columns(self._timecourse_text)
            del columns["run"]
            self._timecourse = _frame(columns)
        return self._timecourse

    def __repr__(self):
        s = self.state
        shown = f"U={s.U!r} mV, VA={s.VA!r}" if s.U is not None else f"VA={s.VA!r}"
        return f"Result(ending={self.ending!r}, steps={self.steps}, t={self.t!r}, {shown}, osor={self.osor!r})"


# ---------------------------------------------------------------------------
# The calls

_UNTIL = ("rest", "rows")
_METHODS = ("euler", "cvode")


def _check_run_options(until, t_max, method, rtol, atol, every=None, interval=None):
    if until not in _UNTIL:
        raise ValueError(f"until must be one of {', '.join(map(repr, _UNTIL))}, not {until!r}")
    if method not in _METHODS:
        raise ValueError(f"method must be one of {', '.join(map(repr, _METHODS))}, not {method!r}")
    if method == "cvode" and not getattr(_cellsim, "has_cvode", False):
        raise RuntimeError("method='cvode' needs cellsim built with SUNDIALS (libsundials-dev); "
                           "this build has the Euler steps only")
    if method != "cvode" and (rtol is not None or atol is not None):
        raise ValueError("rtol and atol are the tolerances of method='cvode'")
    if t_max is not None and until != "rest":
        raise ValueError("t_max bounds a run until='rest'")
    if every and interval is not None:
        raise ValueError("every (rows every N steps) and interval (rows every T of model time) ask for the same "
                         "thing: give one")


def simulate(params: Params, *, until: str = "rest", t_max: Optional[float] = None, every: Optional[int] = None,
             interval: Optional[float] = None, method: str = "euler", rtol: Optional[float] = None,
             atol: Optional[float] = None) -> Result:
    """Runs the cell from the initial state its parameters give.

    until="rest" (the default, as in a study) takes Euler steps of 0.1 until
    the rest test passes (the rates of na, k and cl sum below 1e-8 in
    magnitude), at most to model time ``t_max`` (None: the study tool's
    default, ``cellsim.DEFAULT_T_MAX``); a run stopped there is "complete"
    with ``at_rest`` False. until="rows" runs as the program ``cellsim``
    does: blocks of ``hp`` steps, a table row after each, until the cell is
    at rest or ten rows are written; the result's ``res_txt`` is then the
    bytes of the res.txt ``cellsim`` writes for these parameters.

    every: the time course's cadence in steps (None or 0: the table's
    rows); or interval: a row every interval of model time.
    method: "euler" (the program's steps) or "cvode" (SUNDIALS' CVODE with
    error control, until="rest" only: ``rtol``, by default 1e-8, and
    ``atol``, by default 1e-3 rtol times the medium's osmolarity; the time
    course's rows every ``interval``; needs a build with SUNDIALS).

    The GIL is released while the run computes.
    """
    if not isinstance(params, Params):
        raise TypeError(f"simulate takes Params (cellsim.example(), Params.read(...)), not {type(params).__name__}")
    _check_run_options(until, t_max, method, rtol, atol, every, interval)
    every = _cadence(every)
    row, timecourse, res_txt = _cellsim.run(list(params.values()), every, until == "rows", method, until, t_max,
                                            rtol, atol, interval)
    return Result(row, params, _TIMECOURSE_HEADER + timecourse, res_txt if until == "rows" else None)


def _run_table(until, t_max, method, rtol=None, atol=None) -> dict:
    """A study file's [run] table; its reader checks the values."""
    table = {"method": method, "until": until}
    for key, value in (("t_max", t_max), ("rtol", rtol), ("atol", atol)):
        if value is not None:
            table[key] = value
    return table


def _cadence(every) -> int:
    if every is None:
        return 0
    if isinstance(every, bool) or not isinstance(every, int) or every < 0:
        raise ValueError(f"every is a whole number of steps (0: the table's rows), not {every!r}")
    return every


class SteadyState(Result):
    """The steady state solved directly: ``ending`` "complete" when the solve
    converged (then ``at_rest``), else "bad_initial_data", "no_potential"
    (no zero-current potential at the start), "swelling" (the cell swells
    without bound: no finite steady state), "not_converged" or "fault".
    ``state``, ``fluxes`` and ``osor`` as for a run (``steps`` 0, no time
    course); ``eigenvalues`` of the dynamics linearised there (a numpy array
    of two complex numbers), ``tau`` the slowest time constant
    1 / min |Re lambda|, ``stiffness`` dt |lambda|max for the Euler step of
    0.1 (above 1 the step is too large), ``stable`` (every Re lambda < 0);
    ``iterations`` (Newton steps), ``continuation_steps`` (pseudo-transient
    steps, 0 when Newton alone sufficed), ``residual`` (the largest net flux
    over its ion's gross flux), ``start_stiffness`` the stiffness at the
    initial state.
    """

    def __init__(self, row: Mapping[str, Any], extras: Mapping[str, Any], params: Params):
        import numpy

        super().__init__(row, params)
        self.eigenvalues = numpy.array(extras["eigenvalues"], dtype=complex)
        self.tau = row.get("tau")
        self.stiffness = row.get("stiffness")
        self.stable = row.get("stable") == "yes"
        for name in ("iterations", "continuation_steps", "residual", "start_stiffness"):
            setattr(self, name, extras[name])

    def __repr__(self):
        return (f"SteadyState(ending={self.ending!r}, U={self.state.U!r} mV, VA={self.state.VA!r}, "
                f"tau={self.tau!r}, stable={self.stable!r})")


def steady_state(params: Params) -> SteadyState:
    """The steady state of the cell the parameters give, solved rather than
    stepped to (Newton on the plane of constant z, pseudo-transient
    continuation where Newton alone fails), with the potential solved over
    the whole range of exp (no scan window): what a study with method =
    "steady" gives, the same doubles. Microseconds, where the run to rest
    takes a thousand steps. The GIL is released while it solves."""
    if not isinstance(params, Params):
        raise TypeError(f"steady_state takes Params, not {type(params).__name__}")
    values = list(params.values())
    row = _cellsim.run(values, 0, False, "steady", "rest", None)[0]
    return SteadyState(row, _cellsim.steady_extras(values), params)


class Protocol:
    """One cell through the stages of a protocol.

    ``stages``: a :class:`Result` per stage run (a stage after an early stop
    or a fault is not run), each with its ``stage`` name; ``summary`` the
    same as a DataFrame (the rows of the study tool's summary.csv);
    ``timecourse`` the time course running on across the stages, with a
    ``stage`` column.
    """

    def __init__(self, params: Params, summary, timecourse):
        self.params = params
        self.stages = [Result(row, params) for row in _row_dicts(summary)]
        del summary["run"], timecourse["run"]
        self.summary = _frame(summary)
        self.timecourse = _frame(timecourse)

    def __getitem__(self, name_or_index) -> Result:
        if isinstance(name_or_index, str):
            for r in self.stages:
                if r.stage == name_or_index:
                    return r
            raise KeyError(name_or_index)
        return self.stages[name_or_index]

    def __len__(self):
        return len(self.stages)

    def __repr__(self):
        return "Protocol(" + ", ".join(f"{r.stage}: {r.ending}" for r in self.stages) + ")"


def protocol(params: Params, stages: Sequence[Mapping[str, Any]], *, until: str = "rest",
             t_max: Optional[float] = None, every: Optional[int] = None, interval: Optional[float] = None,
             method: str = "euler", rtol: Optional[float] = None, atol: Optional[float] = None) -> Protocol:
    """Runs the cell through stages given as in a study file's [[stage]]
    tables, in order, each continuing the cell the one before left::

        cellsim.protocol(p, stages=[
            {"name": "control", "duration": "rest"},
            {"name": "ouabain", "set": {"beta": 0, "hp": 5000}, "duration": 10000},
            {"name": "washout", "set": {"beta": 0.5, "hp": 250}, "duration": "rest"},
        ])

    ``set`` gives new values, ``scale`` factors (applied after the sets);
    ``duration`` a model time (steps of 0.1) or "rest". A change lasts into
    the later stages until changed again. The stages are read by the study
    tool's own reader: a mistake raises :class:`InputError` with its message.

    until, t_max: what a stage's duration "rest" means, as for
    :func:`simulate`; method "steady" solves each stage's steady state (every
    duration must then be "rest"), "cvode" integrates each stage by CVODE
    (``rtol``, ``atol``). every: the time course's cadence in steps, or
    interval: in model time.
    """
    if not isinstance(params, Params):
        raise TypeError(f"protocol takes Params, not {type(params).__name__}")
    study_table = {"base": params, "stage": list(stages), "run": _run_table(until, t_max, method, rtol, atol)}
    output = {}
    if every is not None:
        output["every"] = _cadence(every)
    if interval is not None:
        output["interval"] = interval
    if output:
        study_table["output"] = output
    summary, timecourse = _run_study(study_table, jobs=1, timecourse=True)
    return Protocol(params, summary, timecourse)


def study(path_or_dict: Union[str, os.PathLike, Mapping[str, Any]], *, jobs: Optional[int] = None,
          timecourse: bool = False):
    """Runs a study in this process on ``jobs`` threads (None: every core)
    and gives its summary as a DataFrame, one row per run (per run and stage
    for a protocol), the columns of the study tool's summary.csv with the
    same doubles; with ``timecourse=True`` the pair (summary, timecourse).

    path_or_dict: a study file (TOML), or the same as a dict::

        cellsim.study({"base": "examples/data.txt",
                       "axis": [{"k0": [1, 5, 10], "na0": [144, 140, 135]},
                                {"pk": {"from": 0.1, "to": 0.4, "count": 3, "scale": "log"}}],
                       "output": {"every": 0}})

    where ``base`` may also be :class:`Params`, and relative paths are
    relative to the current folder. Nothing is written: keep = "res" is
    ignored. Ctrl-C stops handing out runs and raises KeyboardInterrupt once
    the runs begun have finished.
    """
    summary, course = _run_study(path_or_dict, jobs=jobs, timecourse=timecourse)
    return (_frame(summary), _frame(course)) if timecourse else _frame(summary)


def sweep(base: Params, *, until: str = "rest", t_max: Optional[float] = None, method: str = "euler",
          rtol: Optional[float] = None, atol: Optional[float] = None, jobs: Optional[int] = None,
          timecourse: bool = False, **axes: Iterable[float]):
    """A grid over some parameters of ``base``, one axis per keyword, the
    first varying slowest::

        cellsim.sweep(cellsim.example(), pk=numpy.logspace(-2, 0, 9), beta=[0.25, 0.5, 1])

    until, t_max: as for :func:`simulate`; method "steady" solves each
    cell's steady state instead of stepping to it, "cvode" integrates it by
    CVODE (``rtol``, ``atol``). Returns the summary DataFrame as
    :func:`study` does.
    """
    if not isinstance(base, Params):
        raise TypeError(f"sweep takes Params as its base, not {type(base).__name__}")
    if not axes:
        raise TypeError("sweep needs at least one parameter to vary, e.g. pk=[0.1, 0.2]")
    study_table = {"base": base, "axis": [{name: list(values)} for name, values in axes.items()],
            "run": _run_table(until, t_max, method, rtol, atol)}
    return study(study_table, jobs=jobs, timecourse=timecourse)


_TIMECOURSE_HEADER = _cellsim.timecourse_header(False)


# ---------------------------------------------------------------------------
# A study given as a dict becomes a study file in a scratch folder, which the
# study tool then reads as it reads any other: the checks and the messages
# are its own.


def _run_study(study_table, *, jobs, timecourse):
    if jobs is not None and (isinstance(jobs, bool) or not isinstance(jobs, int) or not 1 <= jobs <= 4096):
        raise ValueError(f"jobs is a number of threads from 1 to 4096, or None for every core; not {jobs!r}")
    if isinstance(study_table, Mapping):
        with tempfile.TemporaryDirectory(prefix="cellsim-") as folder:
            path = os.path.join(folder, "study.toml")
            with open(path, "w", encoding="utf-8") as f:
                f.write(_study_toml(study_table, folder))
            try:
                return _cellsim.run_study(path, jobs or 0, timecourse)
            except InputError as e:  # the scratch file means nothing to the caller
                raise InputError(str(e).replace(path, "the study")) from None
    return _cellsim.run_study(os.fspath(study_table), jobs or 0, timecourse)


def _toml_value(value) -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return json.dumps(value)
    if isinstance(value, Mapping):
        return "{ " + ", ".join(f"{_toml_key(k)} = {_toml_value(v)}" for k, v in value.items()) + " }"
    if isinstance(value, int) or (hasattr(value, "dtype") and getattr(value.dtype, "kind", "") in "iu"):
        return str(int(value))
    if hasattr(value, "__iter__"):
        return "[" + ", ".join(_toml_value(v) for v in value) + "]"
    v = float(value)
    if math.isnan(v):
        return "nan"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    return repr(v)  # the shortest text that reads back as the same double


def _toml_key(key) -> str:
    key = str(key)
    return key if key and all(c.isalnum() or c in "_-" for c in key) else json.dumps(key)


def _study_toml(study_table: Mapping[str, Any], folder: str) -> str:
    lines = []
    tables = []
    for key, value in study_table.items():
        if key == "base" and isinstance(value, Params):
            base = os.path.join(folder, "data.txt")
            with open(base, "w", encoding="latin-1", newline="") as f:
                f.write(value.data_txt())
            value = base
        elif key in ("base", "design") and isinstance(value, (str, os.PathLike)):
            value = os.path.abspath(os.fspath(value))
        if isinstance(value, Mapping):
            tables.append(f"[{_toml_key(key)}]")
            tables.extend(f"{_toml_key(k)} = {_toml_value(v)}" for k, v in value.items())
        elif isinstance(value, (list, tuple)) and value and all(isinstance(v, Mapping) for v in value):
            for entry in value:
                tables.append(f"[[{_toml_key(key)}]]")
                tables.extend(f"{_toml_key(k)} = {_toml_value(v)}" for k, v in entry.items())
        else:
            lines.append(f"{_toml_key(key)} = {_toml_value(value)}")
    return "\n".join(lines + tables) + "\n"
