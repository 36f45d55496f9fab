"""Version of the package; the build checks it against the library's."""

__version__ = "1.0.0"
