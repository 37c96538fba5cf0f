# The extension module stationdim._core: the package's binding and the
# sources of the analysis layer, the outside formats and the program layer's
# disk and input files (which read the files the formats take) compiled into
# one shared object, with the flags that keep the numbers' bits those of the
# programs (no contraction into fused multiply-add, no host-specific
# instruction set).
from glob import glob
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

# The flags of core/number_flags.txt, which CMake reads too.
number_flags = [line.strip() for line in Path("core/number_flags.txt").read_text().splitlines()
                if line.startswith("-")]

core = Pybind11Extension(
    "stationdim._core",
    sorted(glob("python/src/*.cpp"))
    + sorted(glob("core/analysis/src/*.cpp"))
    + sorted(glob("core/formats/src/*.cpp"))
    + ["core/program/src/disk.cpp", "core/program/src/input_files.cpp"],
    include_dirs=["core/analysis/include", "core/analysis/src", "core/formats/include",
                  "core/program/include"],
    cxx_std=20,
    extra_compile_args=number_flags,
)

setup(
    ext_modules=[core],
    cmdclass={"build_ext": build_ext},
    # Beside the CMake presets' folders, not over them.
    options={"build": {"build_base": "build/setuptools"}},
)
