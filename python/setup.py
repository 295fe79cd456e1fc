"""Builds the package cellsim with CMake: the project one folder up, configured
with the Python package on and the tests off, built to its target
cellsim_python_files, whose folder build/python/cellsim is the package."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(cellsim\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """CELLSIM_BUILD_DIR names a build folder of the project configured with
    the Python package (the release build, say; a relative path is taken
    from the project's folder) to build in, reusing what it has built;
    without it the package builds in a folder of its own."""

    def build_extension(self, ext):
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(8, os.cpu_count() or 1)))
        if os.environ.get("CELLSIM_BUILD_DIR"):
            build = (ROOT / os.environ["CELLSIM_BUILD_DIR"]).resolve()
        else:
            build = pathlib.Path(self.build_temp).resolve() / "cmake"
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                            "-DCELLSIM_PYTHON=ON", "-DCELLSIM_TESTS=OFF", "-DCELLSIM_MPI=OFF",
                            f"-DPython3_EXECUTABLE={sys.executable}"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "cellsim_python_files"],
                       check=True)
        package = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve().parent
        package.mkdir(parents=True, exist_ok=True)
        # Files only: importing the package from the build folder (the tests
        # do) leaves a __pycache__ folder there.
        for f in (build / "python" / "cellsim").iterdir():
            if f.is_file():
                shutil.copy2(f, package / f.name)


setup(
    name="cellsim",
    version=project_version(),
    description="The ion and water balance of one animal cell: the cellsim engine and studies from Python",
    license="MIT",
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"frames": ["pandas"]},
    packages=["cellsim"],
    package_data={"cellsim": ["*.pyi", "py.typed", "example_data.txt"]},
    ext_modules=[Extension("cellsim._cellsim", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
