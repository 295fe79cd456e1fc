"""The calls' own behaviour: the reader's faults, the checks of values and
options with their messages, results from many threads, Ctrl-C."""

import _thread
import concurrent.futures
import threading

import numpy
import pytest

import cellsim
from golden import NEEDS_CVODE, ROOT


def test_example_is_the_bundled_data_txt():
    assert cellsim.example() == cellsim.Params.read(ROOT / "examples" / "data.txt")
    assert cellsim.example().hp == 250 and isinstance(cellsim.example().hp, int)


@pytest.mark.parametrize("text, number, parameter, token", [
    (b"title\n140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 250\nend\n", 0, None, None),
    (b"title\n140 5 12x0 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 250\n", 106, "cl0", b"12x0"),
    (b"title\n140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0 0 2.5\n", 106, "hp", b"2.5\n"),  # an integer
    (b"title\n1E99\n", 106, "na0", b"1E99"),                                                 # beyond the range
])
def test_parse_is_the_programs_reader(text, number, parameter, token):
    if number == 0:
        assert cellsim.Params.parse(text) == cellsim.example().replace()
        return
    with pytest.raises(cellsim.Fault) as e:
        cellsim.Params.parse(text)
    assert (e.value.number, e.value.place) == (number, "0010:0003")
    assert str(e.value) == "Runtime error 106 at 0010:0003."
    assert (e.value.parameter, e.value.offset) == (parameter, text.index(token))


def test_missing_numbers_read_as_zero():
    p = cellsim.Params.parse("title\n140 5 120\n")
    assert (p.na0, p.k0, p.cl0, p.B0, p.hp) == (140, 5, 120, 0, 0)


@pytest.mark.parametrize("change, message", [
    ({"pk": 1e300}, "pk = 1e+300 is beyond what data.txt can hold"),
    ({"hp": 2.5}, "hp must be an integer of -32768..32767, not 2.5"),
    ({"hp": 40000}, "hp must be an integer of -32768..32767, not 40000"),
])
def test_values_data_txt_cannot_hold_are_refused(change, message):
    with pytest.raises(cellsim.InputError, match=message.replace("+", r"\+").replace(".", r"\.")):
        cellsim.example().replace(**change)


def test_replace_names_the_parameters():
    assert cellsim.example().replace(pk=0.4).pk == 0.4
    assert cellsim.example().replace(inkcc=1e-200).inkcc == 0.0  # below 2^-128 the reader reads 0
    with pytest.raises(TypeError, match="unknown parameter 'PK'"):
        cellsim.example().replace(PK=0.4)


def test_data_txt_reads_back_as_the_same_params():
    p = cellsim.example().replace(pk=0.1 + 0.2, beta=1 / 3)
    assert cellsim.Params.parse(p.data_txt()) == p


def test_a_fault_is_the_runs_ending():
    r = cellsim.simulate(cellsim.example().replace(gamma=0), until="rows")
    assert r.ending == "fault" and r.fault == cellsim.Fault(200, "0004:0001")
    assert r.state.U is None and r.fluxes is None and r.osor is None


@pytest.mark.parametrize("options, error, message", [
    ({"until": "forever"}, ValueError, "until must be one of 'rest', 'rows'"),
    ({"method": "rk4"}, ValueError, "method must be one of 'euler', 'cvode'"),
    ({"until": "rows", "rtol": 1e-8}, ValueError, "rtol and atol are the tolerances of method='cvode'"),
    ({"until": "rows", "every": -1}, ValueError, "every is a whole number of steps"),
    ({"until": "rows", "t_max": 100}, ValueError, "t_max bounds a run until='rest'"),
    pytest.param({"method": "cvode", "until": "rows"}, cellsim.InputError, "until", marks=NEEDS_CVODE),
    pytest.param({"method": "cvode", "every": 10}, cellsim.InputError, "every counts Euler steps",
                 marks=NEEDS_CVODE),
    pytest.param({"method": "cvode", "rtol": 0.5}, cellsim.InputError,
                 "rtol must be a number from 1e-14 to 0.01, not 0.5", marks=NEEDS_CVODE),
    pytest.param({"method": "cvode", "atol": -1.0}, cellsim.InputError, "atol must be a positive number", marks=NEEDS_CVODE),
    ({"every": 10, "interval": 1.0}, ValueError, "ask for the same thing"),
    ({"t_max": 0.01}, cellsim.InputError, r"t_max must be a model time of at least 0.05 \(one step of 0.1\), not 0.01"),
])
def test_run_options_are_checked(options, error, message):
    with pytest.raises(error, match=message):
        cellsim.simulate(cellsim.example(), **options)


@pytest.mark.parametrize("study_table, message", [
    ({"base": "nowhere/data.txt"}, "nowhere/data.txt"),
    ({"axis": [{"pk": [0.1]}]}, r"the study:1:1: the study needs base = \"data.txt\""),
    ({"base": cellsim.example(), "axis": [{"pk": {"from": 0, "to": 1, "count": 3, "scale": "log"}}]},
     "a log range needs positive ends"),
    ({"base": cellsim.example(), "stage": [{"name": "x", "set": {"kv": 2}, "duration": 10},
                                           {"name": "y", "set": {"kv": 3}, "duration": 10}]}, "kv"),
])
def test_study_mistakes_raise_the_tools_message(study_table, message):
    with pytest.raises(cellsim.InputError, match=message):
        cellsim.study(study_table)


def test_fluxes_have_named_axes():
    f = cellsim.simulate(cellsim.example(), until="rows").fluxes
    a = numpy.asarray(f)
    assert a.shape == (3, 3, 5)
    assert f["net", "K", "pump"] == a[0, 1, 0] and (f["in"] == a[1]).all()
    # net = in + out for the pump, the cells a pathway does not touch are 0
    assert f["net", "Na", "pump"] == f["out", "Na", "pump"] and f["net", "Cl", "pump"] == 0
    assert f.frame().loc[("out", "Cl"), "channel"] == a[2, 2, 1]
    with pytest.raises(KeyError, match="'Ca' is not a ion"):
        f["net", "Ca"]


def test_threads_give_the_serial_results():
    cells = [cellsim.example().replace(pk=pk, beta=beta) for pk in numpy.logspace(-2, 0, 6) for beta in (0.25, 1)]
    serial = [cellsim.simulate(p, until="rows").row for p in cells]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        threaded = list(pool.map(lambda p: cellsim.simulate(p, until="rows").row, cells))
    assert threaded == serial


def test_interrupt_stops_a_long_study():
    # 10^7 runs: far more than run before the interrupt comes.
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            cellsim.sweep(cellsim.example(), pk=numpy.linspace(0.1, 0.4, 10_000), beta=numpy.linspace(0.1, 1, 1000),
                          jobs=2)
    finally:
        timer.cancel()


def test_steady_state_of_the_example():
    s = cellsim.steady_state(cellsim.example())
    assert (s.ending, s.at_rest, s.stable, s.steps) == ("complete", True, True, 0)
    assert s.eigenvalues.shape == (2,) and (s.eigenvalues.real < 0).all()
    assert s.tau == pytest.approx(1 / min(abs(s.eigenvalues.real)))
    assert s.residual < 1e-13
    # Net fluxes vanish ion by ion at a steady state.
    net = numpy.asarray(s.fluxes)[0].sum(axis=1)
    gross = numpy.abs(numpy.asarray(s.fluxes)[1:]).sum(axis=(0, 2))
    assert (numpy.abs(net) <= 1e-12 * gross).all()


@pytest.mark.parametrize("change, ending", [
    ({"kv": 0}, "bad_initial_data"),
    ({"pna": 0, "pk": 0, "pcl": 0}, "no_potential"),
])
def test_steady_state_endings(change, ending):
    s = cellsim.steady_state(cellsim.example().replace(**change))
    assert s.ending == ending and not s.at_rest and s.fluxes is None and s.osor is None


def test_until_rest_runs_on_to_rest_or_t_max():
    slow = cellsim.example().replace(beta=0.01)  # a slow pump: tau about 60
    r = cellsim.simulate(slow)
    assert r.ending == "complete" and r.at_rest and r.t <= cellsim.DEFAULT_T_MAX and r.res_txt is None
    stopped = cellsim.simulate(slow, t_max=20)
    assert stopped.ending == "complete" and not stopped.at_rest and stopped.t_rest is None
    assert stopped.t == pytest.approx(20, abs=0.05)
    # The program's ten blocks stop where they stop, at rest or not.
    rows = cellsim.simulate(slow, until="rows")
    assert isinstance(rows.res_txt, bytes) and rows.steps <= 10 * slow.hp


@pytest.mark.parametrize("until", ["rest", "rows"])
def test_a_run_of_no_steps_is_not_at_rest(until):
    # hp = 0: no step is taken; the initial state still moves.
    r = cellsim.simulate(cellsim.example().replace(hp=0), until=until)
    assert r.ending == "complete" and r.steps == 0 and r.t_rest is None and not r.at_rest


def test_tables_read_back_as_columns():
    from cellsim import _cellsim

    text = ("run,stage,x,name,steps\r\n"
            "0,1e5,0.1,-0,3\r\n"
            "1,b,,yes,4\r\n"
            "2,c,-1.5e-300,2.50,5\r\n")
    c = _cellsim.table_columns(text)
    assert list(c) == ["run", "stage", "x", "name", "steps"]
    assert c["run"].dtype == numpy.int64 and c["steps"].tolist() == [3, 4, 5]
    assert c["stage"].tolist() == ["1e5", "b", "c"]  # a stage's name stays its text
    x = c["x"].tolist()
    assert x[0] == 0.1 and x[1] != x[1] and x[2] == -1.5e-300  # an empty field is NaN
    # A column that turns to text keeps the texts of its earlier numbers.
    assert c["name"].tolist() == ["-0", "yes", "2.50"]
    with pytest.raises(RuntimeError, match="another number of fields"):
        _cellsim.table_columns("a,b\r\n1,2,3\r\n")
