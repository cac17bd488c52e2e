"""Writes the type stubs of Zemno's native modules with nanobind's stub generator.

    python tools/stubgen.py PYTHON_DIR PATTERN_FILE MODULE...

PYTHON_DIR holds the built package (the build tree's python/ folder); each stub
goes beside its module there. Its first line names the nanobind and Python
versions of the generator, whose output differs between versions; the test that
compares the stubs with the committed copies in stubs/ reads it.
"""
import importlib
import os
import re
import sys
import tempfile
from pathlib import Path

import nanobind
from nanobind import stubgen


class _Visited(list):
    """The objects the generator is inside of. nanobind 2.4 asks `value in stack`,
    which compares by ==, and a NumPy array's == is elementwise; identity is meant."""

    def __contains__(self, value):
        return any(value is v for v in self)


def _with_identity_stack(init):
    def __init__(self, *args, **kwargs):
        init(self, *args, **kwargs)
        self.stack = _Visited(self.stack)

    return __init__


def inherited_constructors(module):
    """Patterns that leave out each class's __init__ that is its base's own: the stub
    inherits it, where nanobind 3 would import it from the base's module."""
    for name, cls in vars(module).items():
        if isinstance(cls, type) and cls.__module__ == module.__name__:
            init = cls.__dict__.get("__init__")
            if init is not None and any(init is base.__dict__.get("__init__") for base in cls.__mro__[1:]):
                yield "^%s\\.__init__$:\n" % re.escape(module.__name__ + "." + name)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    python_dir, pattern_file, *modules = argv
    sys.path.insert(0, python_dir)
    stubgen.StubGen.__init__ = _with_identity_stack(stubgen.StubGen.__init__)
    header = "# nanobind %s stub generator, Python %d.%d\n" % (nanobind.__version__, *sys.version_info[:2])
    patterns = Path(pattern_file).read_text(encoding="utf-8")
    for module in modules:
        patterns += "".join(inherited_constructors(importlib.import_module(module)))
    with tempfile.TemporaryDirectory() as folder:
        all_patterns = os.path.join(folder, "stubgen.patterns")
        Path(all_patterns).write_text(patterns, encoding="utf-8")
        for module in modules:
            stub = Path(python_dir, *module.split(".")).with_suffix(".pyi")
            # Named here: nanobind 2.4 would name it after the whole dotted name.
            stubgen.main(["-q", "-P", "-i", python_dir, "-p", all_patterns, "-m", module, "-o", str(stub)])
            stub.write_text(header + stub.read_text(encoding="utf-8"), encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv[1:])
