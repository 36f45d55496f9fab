"""Builds the wheel: the Python package with the shared library, compiled from
this checkout by CMake, beside its modules, where the package looks first.
The metadata is in pyproject.toml."""

import os
import shutil
import subprocess

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIBRARY = "libpexlan_sports.so.1"  # the soname, the name the package loads first
# Loaded from beside LIBRARY: the resampler and sessions, and the reader of
# recording files.
LIBRARIES_BESIDE = {
    "pexlan_sports_input": "libpexlan_sports_input.so.1",
    "pexlan_sports_recording": "libpexlan_sports_recording.so.1",
}


class BuildPyWithLibrary(build_py):
    """Also builds the libraries and copies them, and the licence, into the package."""

    def run(self) -> None:
        super().run()
        build_temp = self.get_finalized_command("build").build_temp
        build_dir = os.path.join(os.path.abspath(build_temp), "cmake")
        subprocess.run(
            [
                "cmake", "-S", SOURCE_ROOT, "-B", build_dir,
                "-DCMAKE_BUILD_TYPE=Release",
                "-DBUILD_SHARED_LIBS=ON",
                "-DPEXLAN_SPORTS_BUILD_TESTS=OFF",
                "-DPEXLAN_SPORTS_BUILD_EXAMPLES=OFF",
                "-DPEXLAN_SPORTS_BUILD_TOOLS=OFF",
                "-DPEXLAN_SPORTS_INSTALL=OFF",
            ],
            check=True,
        )
        subprocess.run(
            ["cmake", "--build", build_dir, "--target", "pexlan_sports", *LIBRARIES_BESIDE],
            check=True,
        )
        package_dir = os.path.join(self.build_lib, "pexlan_sports")
        for library in (LIBRARY, *LIBRARIES_BESIDE.values()):
            shutil.copyfile(os.path.join(build_dir, library), os.path.join(package_dir, library))
        shutil.copyfile(os.path.join(SOURCE_ROOT, "LICENSE"), os.path.join(package_dir, "LICENSE"))


class WithLibrary(Distribution):
    """Holds a compiled library, so the wheel is one for this platform."""

    def has_ext_modules(self) -> bool:
        return True


class PlatformWheel(bdist_wheel):
    """ctypes keeps the wheel free of any one Python version."""

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


setup(
    distclass=WithLibrary,
    cmdclass={"build_py": BuildPyWithLibrary, "bdist_wheel": PlatformWheel},
)
