"""Builds the Python module lumivert: /usr/bin/python3 -m pip install --no-build-isolation .

The extension compiles the library's sources itself, so a plain source tree with a C++20
compiler and the Python headers is all it needs: no CMake build first, and no static library
that would have to be built position-independent for a shared module. LUMIVERT_BUILD_JOBS sets
how many files compile at once (default: one per processor).
"""

import glob
import os
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))


def library_version():
    with open(os.path.join(HERE, "include", "lumivert.h"), encoding="utf-8") as header:
        return re.search(r'#define LUMIVERT_VERSION_STRING "([^"]+)"', header.read()).group(1)


def library_sources():
    """Every source of the library: the engine and what lies below it, and the C API."""
    sources = []
    for folder in ("common", "classic", "modern", "engine", "lib"):
        found = glob.glob(os.path.join(HERE, "src", folder, "*.cc"))
        sources += [os.path.relpath(source, HERE) for source in found]
    return sorted(sources)


ParallelCompile("LUMIVERT_BUILD_JOBS").install()

setup(
    version=library_version(),
    ext_modules=[
        Pybind11Extension(
            "lumivert._native",
            ["python/lumivert/_native.cc", *library_sources()],
            include_dirs=["include", "src"],
            cxx_std=20,
            extra_link_args=["-pthread"],
        )
    ],
    cmdclass={"build_ext": build_ext},
)
