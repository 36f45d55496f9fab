"""Finding and loading the pexlan_sports shared library, and the C prototypes.

Places searched, in order:

1. ``$PEXLAN_SPORTS_LIBRARY``, the library file or its directory; when set,
   nothing else is tried, so a test never silently picks up another copy;
2. the package's own directory;
3. the library directory of the install the package belongs to;
4. ``build/`` and ``build/*/`` of the source checkout, when the package is
   used from one (``scripts/test.sh`` builds in ``build/test``);
5. the dynamic loader's own search (``LD_LIBRARY_PATH``, the ldconfig cache).
"""

from __future__ import annotations

import ctypes
import functools
import glob
import os
import sys
from typing import List, Mapping, Optional, Sequence, Tuple

from ._version import __version__

ENVIRONMENT_VARIABLE = "PEXLAN_SPORTS_LIBRARY"

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
_SOURCE_ROOT = os.path.dirname(os.path.dirname(_PACKAGE_DIR))  # above python/
_MAJOR_VERSION = int(__version__.split(".")[0])


class LibraryNotFoundError(OSError):
    """No usable pexlan_sports library was found.

    ``tried`` holds one ``(place, reason)`` pair for every place searched.
    """

    def __init__(self, tried: Sequence[Tuple[str, str]]) -> None:
        self.tried = list(tried)
        places = "".join(f"\n  {place}: {reason}" for place, reason in self.tried)
        super().__init__(
            f"cannot load the pexlan_sports library (major version {_MAJOR_VERSION}); "
            f"tried:{places}\nSet {ENVIRONMENT_VARIABLE} to the library file or its directory."
        )


class CResult(ctypes.Structure):
    """PexlanSportsResult of pexlan_sports_c.h."""

    _fields_ = [
        ("deviation", ctypes.c_float),
        ("action", ctypes.c_int32),
        ("pitch", ctypes.c_float),
        ("roll", ctypes.c_float),
    ]


def _file_names() -> List[str]:
    """Library file names, the one carrying this package's major version first."""
    if sys.platform == "win32":
        return ["pexlan_sports.dll"]
    if sys.platform == "darwin":
        return [f"libpexlan_sports.{_MAJOR_VERSION}.dylib", "libpexlan_sports.dylib"]
    return [f"libpexlan_sports.so.{_MAJOR_VERSION}", "libpexlan_sports.so"]


def _installed_library_dir() -> Optional[str]:
    try:
        from . import _install_layout  # written by `cmake --install`
    except ImportError:
        return None
    return os.path.normpath(os.path.join(_PACKAGE_DIR, _install_layout.LIBRARY_DIR))


def _search_patterns(environ: Mapping[str, str]) -> List[str]:
    """Glob patterns of the library files to try, in order."""
    names = _file_names()
    configured = environ.get(ENVIRONMENT_VARIABLE)
    if configured:
        if os.path.isdir(configured):
            return [os.path.join(glob.escape(configured), name) for name in names]
        return [glob.escape(configured)]
    directories = [glob.escape(_PACKAGE_DIR)]
    installed = _installed_library_dir()
    if installed is not None:
        directories.append(glob.escape(installed))
    if os.path.isfile(os.path.join(_SOURCE_ROOT, "CMakeLists.txt")):  # a source checkout
        build = os.path.join(glob.escape(_SOURCE_ROOT), "build")
        directories += [build, os.path.join(build, "*")]
    return [os.path.join(directory, name) for directory in directories for name in names]


def _declare_prototypes(lib: ctypes.CDLL) -> None:
    handle = ctypes.c_void_p
    status = ctypes.c_int
    prototypes = {
        "pexlan_sports_create": (handle, []),
        "pexlan_sports_clone": (handle, [handle]),
        "pexlan_sports_copy": (status, [handle, handle]),
        "pexlan_sports_destroy": (None, [handle]),
        "pexlan_sports_process": (
            status,
            [handle, ctypes.c_float, ctypes.c_float, ctypes.c_float, ctypes.POINTER(CResult)],
        ),
        "pexlan_sports_process_batch": (
            status,
            [handle, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p],
        ),
        "pexlan_sports_process_columns": (
            status,
            [handle, ctypes.c_void_p, ctypes.c_size_t] + [ctypes.c_void_p] * 4,
        ),
        "pexlan_sports_version_string": (ctypes.c_char_p, []),
        "pexlan_sports_version_number": (ctypes.c_long, []),
        "pexlan_sports_action_name": (ctypes.c_char_p, [ctypes.c_int]),
    }
    for name, (restype, argtypes) in prototypes.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes


def _open(path: str) -> ctypes.CDLL:
    """Loads one candidate; raises OSError saying why it is unusable."""
    lib = ctypes.CDLL(path)
    try:
        _declare_prototypes(lib)
    except AttributeError as error:
        raise OSError(f"not a pexlan_sports library ({error})") from None
    major = lib.pexlan_sports_version_number() // 10000
    if major != _MAJOR_VERSION:
        raise OSError(f"library major version {major}, this package needs {_MAJOR_VERSION}")
    return lib


def load_library(environ: Mapping[str, str] = os.environ) -> Tuple[ctypes.CDLL, str]:
    """The first usable library and its path; raises LibraryNotFoundError."""
    tried: List[Tuple[str, str]] = []
    for pattern in _search_patterns(environ):
        matches = sorted(glob.glob(pattern))
        if not matches:
            tried.append((pattern, "not found"))
        for path in matches:
            try:
                return _open(path), path
            except OSError as error:
                tried.append((path, str(error)))
    if not environ.get(ENVIRONMENT_VARIABLE):
        name = _file_names()[0]
        try:
            return _open(name), name
        except OSError as error:
            tried.append((f"{name} via the dynamic loader's search path", str(error)))
    raise LibraryNotFoundError(tried)


@functools.lru_cache(maxsize=None)
def _loaded() -> Tuple[ctypes.CDLL, str]:
    return load_library()


def library() -> ctypes.CDLL:
    """The loaded library, found on first use."""
    return _loaded()[0]


def library_path() -> str:
    """Where the loaded library was found."""
    return _loaded()[1]
