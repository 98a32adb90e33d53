"""Builds the extension with CMake: python/CMakeLists.txt as the top of a
build of the whole project, then the extension and the sectex modules are
copied into the package (the modules into sectex/modules/)."""

import glob
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
# The one place the version is written: the project() call of CMakeLists.txt.
VERSION = re.search(r"project\(sectex VERSION ([0-9.]+)", (HERE.parent / "CMakeLists.txt").read_text()).group(1)
MODULES = ("libsectex.so", "docxread.so", "plainemit.so", "webemit.so", "tagemit.so", "pictbridge.so")


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(HERE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", str(os.cpu_count() or 1)], check=True)

        built = glob.glob(str(build / "python" / "sectex" / "_sectex*.so"))
        if len(built) != 1:
            raise RuntimeError(f"expected one extension in {build / 'python' / 'sectex'}, found {built}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(built[0], target)
        modules = target.parent / "modules"
        modules.mkdir(exist_ok=True)
        for name in MODULES:
            shutil.copy2(build / "lib" / name, modules / name)


setup(
    version=VERSION,
    ext_modules=[Extension("sectex._sectex", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
