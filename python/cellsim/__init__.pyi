# Types of the package cellsim, for editors and type checkers.
import os
from typing import Any, Dict, Iterable, List, Mapping, Optional, Sequence, Tuple, Union, overload, Literal

import numpy
import pandas

__version__: str
PARAM_NAMES: Tuple[str, ...]
DEFAULT_T_MAX: float

class InputError(ValueError): ...

class Fault(Exception):
    number: int
    place: str
    parameter: Optional[str]
    offset: Optional[int]
    def __init__(self, number: int, place: str, parameter: Optional[str] = ..., offset: Optional[int] = ...) -> None: ...

class Params:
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
    def __init__(self, na0: float, k0: float, cl0: float, B0: float, kv: float, na_init: float, k_init: float,
                 cl_init: float, beta: float, gamma: float, pna: float, pk: float, pcl: float, inc: float,
                 ikc: float, inkcc: float, hp: int) -> None: ...
    @classmethod
    def read(cls, path: Union[str, os.PathLike]) -> Params: ...
    @classmethod
    def parse(cls, text: Union[str, bytes]) -> Params: ...
    def replace(self, *, na0: float = ..., k0: float = ..., cl0: float = ..., B0: float = ..., kv: float = ...,
                na_init: float = ..., k_init: float = ..., cl_init: float = ..., beta: float = ...,
                gamma: float = ..., pna: float = ..., pk: float = ..., pcl: float = ..., inc: float = ...,
                ikc: float = ..., inkcc: float = ..., hp: int = ...) -> Params: ...
    def values(self) -> Tuple[float, ...]: ...
    def as_dict(self) -> Dict[str, float]: ...
    def data_txt(self) -> str: ...

def example() -> Params: ...

class State:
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
    axes: Tuple[str, str, str]
    labels: Dict[str, Tuple[str, ...]]
    array: numpy.ndarray
    def __getitem__(self, key: Any) -> Any: ...
    def __array__(self, dtype: Any = ...) -> numpy.ndarray: ...
    def frame(self) -> pandas.DataFrame: ...

class Result:
    row: Dict[str, Any]
    params: Params
    stage: Optional[str]
    ending: str
    fault: Optional[Fault]
    steps: int
    t: Optional[float]
    t_rest: Optional[float]
    at_rest: bool
    state: State
    fluxes: Optional[Fluxes]
    osor: Optional[float]
    res_txt: Optional[bytes]
    @property
    def timecourse(self) -> pandas.DataFrame: ...

class Protocol:
    params: Params
    stages: List[Result]
    @property
    def summary(self) -> pandas.DataFrame: ...
    @property
    def timecourse(self) -> pandas.DataFrame: ...
    def __getitem__(self, name_or_index: Union[str, int]) -> Result: ...
    def __len__(self) -> int: ...

def simulate(params: Params, *, until: Literal["rest", "rows"] = ..., t_max: Optional[float] = ...,
             every: Optional[int] = ..., interval: Optional[float] = ..., method: Literal["euler", "cvode"] = ...,
             rtol: Optional[float] = ..., atol: Optional[float] = ...) -> Result: ...
class SteadyState(Result):
    eigenvalues: numpy.ndarray
    tau: float
    stiffness: float
    stable: bool
    iterations: int
    continuation_steps: int
    residual: float
    start_stiffness: float

def steady_state(params: Params) -> SteadyState: ...
def protocol(params: Params, stages: Sequence[Mapping[str, Any]], *, until: Literal["rest", "rows"] = ...,
             t_max: Optional[float] = ..., every: Optional[int] = ..., interval: Optional[float] = ...,
             method: Literal["euler", "steady", "cvode"] = ..., rtol: Optional[float] = ...,
             atol: Optional[float] = ...) -> Protocol: ...
@overload
def study(path_or_dict: Union[str, os.PathLike, Mapping[str, Any]], *, jobs: Optional[int] = ...,
          timecourse: Literal[False] = ...) -> pandas.DataFrame: ...
@overload
def study(path_or_dict: Union[str, os.PathLike, Mapping[str, Any]], *, jobs: Optional[int] = ...,
          timecourse: Literal[True]) -> Tuple[pandas.DataFrame, pandas.DataFrame]: ...
def sweep(base: Params, *, until: Literal["rest", "rows"] = ..., t_max: Optional[float] = ...,
          method: Literal["euler", "steady", "cvode"] = ..., rtol: Optional[float] = ...,
          atol: Optional[float] = ..., jobs: Optional[int] = ..., timecourse: bool = ...,
          **axes: Iterable[float]) -> Any: ...
