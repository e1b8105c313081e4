"""Builds the extension module with CMake, from the library's own source tree.

The module and the three shared libraries it links (zansvm, zansvm_evaluator,
zancommonr) go into the package folder; each carries the run path $ORIGIN, so
the wheel imports without the C++ package installed.
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
LIBRARIES = ("libzansvm.so.1", "libzansvm_evaluator.so.1", "libzancommonr.so.1")


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        import pybind11

        build = Path(os.environ.get("ZANSVM_PYTHON_BUILD_DIR", HERE.parent / "build-python")).resolve()
        jobs = os.environ.get("ZANSVM_PYTHON_JOBS", str(os.cpu_count() or 2))
        subprocess.run(
            ["cmake", "-S", str(HERE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
             f"-DPYTHON_EXECUTABLE={sys.executable}", f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"],
            check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_core", "-j", jobs], check=True)
        made = build / "package" / "zansvm"
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        modules = sorted(made.glob("_core*.so"))
        if len(modules) != 1:
            raise RuntimeError(f"expected one extension module in {made}, found {modules}")
        shutil.copyfile(modules[0], target)
        for name in LIBRARIES:
            # The soname link resolved: the wheel holds plain files.
            shutil.copyfile(made / name, target.parent / name)


setup(ext_modules=[CMakeExtension("zansvm._core")], cmdclass={"build_ext": CMakeBuild})
