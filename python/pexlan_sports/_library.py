"""Finding and loading the pexlan_sports shared library, and the C prototypes.

Places searched, in order:

1. ``$PEXLAN_SPORTS_LIBRARY``, the library file or its directory; when set,
   nothing else is tried, so a test never silently picks up another copy;
2. the package's own directory;
3. the library directory of the install the package belongs to;
4. ``build/`` and ``build/*/`` of the source checkout, when the package is
   used from one: the most recently built library there first, whatever the
   build directory is called;
5. the dynamic loader's own search (``LD_LIBRARY_PATH``, the ldconfig cache).
"""

from __future__ import annotations

import ctypes
import functools
import glob
import os
import sys
from typing import Any, Callable, List, Mapping, Optional, Sequence, Tuple

from ._version import __version__

#: Each function's name, with its result type and argument types.
Prototypes = Mapping[str, Tuple[Any, List[Any]]]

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


def _file_names(stem: str = "pexlan_sports") -> List[str]:
    """Library file names, the one carrying this package's major version first."""
    if sys.platform == "win32":
        return [f"{stem}.dll"]
    if sys.platform == "darwin":
        return [f"lib{stem}.{_MAJOR_VERSION}.dylib", f"lib{stem}.dylib"]
    return [f"lib{stem}.so.{_MAJOR_VERSION}", f"lib{stem}.so"]


def _installed_library_dir() -> Optional[str]:
    try:
        from . import _install_layout  # written by `cmake --install`
    except ImportError:
        return None
    return os.path.normpath(os.path.join(_PACKAGE_DIR, _install_layout.LIBRARY_DIR))


def _search_places(environ: Mapping[str, str]) -> List[List[str]]:
    """Glob patterns of the library files to try, one list per place, in order."""
    names = _file_names()

    def in_each(*directories: str) -> List[str]:
        return [os.path.join(directory, name) for name in names for directory in directories]

    configured = environ.get(ENVIRONMENT_VARIABLE)
    if configured:
        if os.path.isdir(configured):
            return [in_each(glob.escape(configured))]
        return [[glob.escape(configured)]]
    places = [in_each(glob.escape(_PACKAGE_DIR))]
    installed = _installed_library_dir()
    if installed is not None:
        places.append(in_each(glob.escape(installed)))
    if os.path.isfile(os.path.join(_SOURCE_ROOT, "CMakeLists.txt")):  # a source checkout
        build = os.path.join(glob.escape(_SOURCE_ROOT), "build")
        places.append(in_each(build, os.path.join(build, "*")))
    return places


def _modification_time(path: str) -> float:
    try:
        return os.path.getmtime(path)
    except OSError:  # a dangling link: tried last, and reported
        return 0.0


def _newest_first(patterns: Sequence[str]) -> List[str]:
    """The files matching the patterns, the most recently built first; among
    equally recent ones, the order of the patterns."""
    matches: List[str] = []
    for pattern in patterns:
        matches += [path for path in sorted(glob.glob(pattern)) if path not in matches]
    return sorted(matches, key=_modification_time, reverse=True)


def _prototypes() -> Prototypes:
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
    return prototypes


def open_declared(path: str, stem: str, prototypes: Prototypes) -> ctypes.CDLL:
    """Loads the library ``stem`` at path and sets each named function's
    result and argument types; raises OSError saying why it is unusable."""
    lib = ctypes.CDLL(path)
    try:
        for name, (restype, argtypes) in prototypes.items():
            function = getattr(lib, name)
            function.restype = restype
            function.argtypes = argtypes
    except AttributeError as error:
        raise OSError(f"not a {stem} library ({error})") from None
    return lib


def _open(path: str) -> ctypes.CDLL:
    """Loads one candidate; raises OSError saying why it is unusable."""
    lib = open_declared(path, "pexlan_sports", _prototypes())
    major = lib.pexlan_sports_version_number() // 10000
    if major != _MAJOR_VERSION:
        raise OSError(f"library major version {major}, this package needs {_MAJOR_VERSION}")
    return lib


def load_library(environ: Mapping[str, str] = os.environ) -> Tuple[ctypes.CDLL, str]:
    """The first usable library and its path; raises LibraryNotFoundError."""
    tried: List[Tuple[str, str]] = []
    for patterns in _search_places(environ):
        matches = _newest_first(patterns)
        if not matches:
            tried += [(pattern, "not found") for pattern in patterns]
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


def library_beside(stem: str, open_library: Callable[[str], ctypes.CDLL]) -> ctypes.CDLL:
    """The project's library ``stem`` (say ``"pexlan_sports_input"``), opened
    by open_library from the tracker library's directory, or, when the tracker
    library came from the dynamic loader's search, from the same search: so
    the libraries always come from one build or one install. Raises
    LibraryNotFoundError."""
    directory = os.path.dirname(library_path())
    tried = []
    for name in _file_names(stem):
        path = os.path.join(directory, name) if directory else name
        try:
            return open_library(path)
        except OSError as error:
            tried.append((path, str(error)))
    raise LibraryNotFoundError(tried)
