"""help() on the package: every public module, class, function, method and property has a docstring of its own,
and every callable a signature that names its parameters and accepts what the call accepts."""

import importlib
import inspect
import io
import pkgutil
import re
import types

import numpy as np
import pytest

import romkit
import zemno

# Plain values: documented where they are defined, not by a docstring of their own.
CONSTANT_TYPES = (int, float, str, bytes, bool, tuple, list, dict, set, frozenset, np.ndarray, type(None))
# The shared libraries beside the modules, which pkgutil lists as modules by their ".so" name.
LIBRARIES = frozenset({"zemno.libnanobind", "zemno.libzemno_core", "zemno.libzemno_shell"})
# Names whose lack of a docstring is fixed behaviour: the first sound channel's class has none
# (tests/python/core/test_sound.py holds it to that).
WITHOUT_DOCSTRING = frozenset({"zemno.core.sound.SweepChannel"})
# The names nanobind gives parameters that a binding left unnamed.
PLACEHOLDER = re.compile(r"arg\d*")


def package_modules():
    """Every module of the package, imported, in a stable order."""
    names = ["zemno"] + [info.name for info in pkgutil.walk_packages(zemno.__path__, "zemno.")]
    return [importlib.import_module(name) for name in sorted(names) if name not in LIBRARIES]


def own_doc(obj):
    """The docstring `obj` has of its own, or "" (never one that inspect.getdoc would take from a base)."""
    if hasattr(obj, "__nb_signature__"):
        # nanobind puts the signature line first in __doc__; the docstrings the binding gave are apart.
        return "\n".join(doc for _, doc, _ in obj.__nb_signature__ if doc)
    if isinstance(obj, (staticmethod, classmethod)):
        return own_doc(obj.__func__)
    if isinstance(obj, property):
        # Without a doc of its own a property shows its getter's (for a native getter, its signature line).
        if obj.fget is not None and obj.__doc__ == obj.fget.__doc__:
            return own_doc(obj.fget)
        return obj.__doc__ or ""
    if isinstance(obj, type):
        return obj.__dict__.get("__doc__") or ""
    return getattr(obj, "__doc__", None) or ""


def in_package(obj):
    module = getattr(obj, "__module__", None) or ""
    return module == "zemno" or module.startswith("zemno.")


def outside_docs(cls, name):
    """The docstrings of `name` in the classes outside the package that `cls` derives from (object, Gymnasium's)."""
    return {inspect.getdoc(base.__dict__[name]) for base in cls.__mro__[1:]
            if not in_package(base) and name in base.__dict__}


def signature_problem(qualname, function):
    """Why `inspect.signature` gives no useful signature for `function`, or None."""
    try:
        parameters = inspect.signature(function).parameters.values()
    except (TypeError, ValueError) as e:
        return f"{qualname}: no signature ({e})"
    catch_all = (inspect.Parameter.VAR_POSITIONAL, inspect.Parameter.VAR_KEYWORD)
    named = [p.name for p in parameters if p.kind not in catch_all and p.name != "self"]
    if not named and {p.kind for p in parameters} >= set(catch_all):
        return f"{qualname}: its signature is only *args, **kwargs"
    unnamed = [name for name in named if PLACEHOLDER.fullmatch(name)]
    if unnamed:
        return f"{qualname}: unnamed parameters {unnamed}"
    return None


def member_problems(cls):
    """What the public members that `cls` defines itself, and its __init__, lack."""
    problems = []
    for name, member in sorted(vars(cls).items()):
        if (name.startswith("_") and name != "__init__") or isinstance(member, CONSTANT_TYPES + (type,)):
            continue  # a nested class is walked as a class of its module
        qualname = f"{cls.__module__}.{cls.__qualname__}.{name}"
        doc = inspect.cleandoc(own_doc(member))
        if not doc or doc in outside_docs(cls, name):
            problems.append(f"{qualname}: no docstring of its own")
        if not isinstance(member, property) and callable(getattr(cls, name)):
            problems.append(signature_problem(qualname, getattr(cls, name)))
    return problems


def package_problems():
    """Every public name of the package without a docstring of its own or a signature with named parameters."""
    problems = []
    for module in package_modules():
        if not (module.__doc__ or "").strip():
            problems.append(f"{module.__name__}: no module docstring")
        for name, value in sorted(vars(module).items()):
            if name.startswith("_") or isinstance(value, CONSTANT_TYPES + (types.ModuleType,)):
                continue
            if getattr(value, "__module__", None) != module.__name__:
                continue  # imported from elsewhere: checked where it is defined, if in the package
            qualname = f"{module.__name__}.{name}"
            if not own_doc(value).strip() and qualname not in WITHOUT_DOCSTRING:
                problems.append(f"{qualname}: no docstring")
            if isinstance(value, type):
                problems.extend(member_problems(value))
            elif callable(value):
                problems.append(signature_problem(qualname, value))
    return [problem for problem in problems if problem]


def test_every_public_name_has_a_docstring_and_a_signature():
    problems = package_problems()
    assert not problems, "\n".join(["What help() finds missing:"] + problems)


@pytest.fixture
def pieces(make_front, make_rom):
    """A front on a test ROM with what the cases below call: its Motherboard, a tile map, options, ROM banks."""
    from zemno.botsupport.mosaro import Mosaro

    z = make_front()
    board = z.plugin_manager.nullora.vostra
    rom = make_rom(title="TETRIS", name="tetris.gb")
    return {
        "z": z,
        "board": board,
        "mosaro": Mosaro(board, "BACKGROUND"),
        "options": {"scale": 1, "window_type": "dummy"},
        "rom": rom,
        "banks": np.frombuffer(bytearray(romkit.build_rom()), dtype=np.uint8).reshape(-1, romkit.BANK_SIZE),
        "tetris": make_front(rom=rom, game_wrapper=True).game_wrapper(),
    }


def target(name, p):
    """The callable a case calls, by its dotted name under the package."""
    if name.startswith("Zemno."):
        return getattr(p["z"], name.split(".")[1])
    if name.startswith("Mosaro."):
        return getattr(p["mosaro"], name.split(".")[1])
    if name.startswith("GameWrapperTetris."):
        return getattr(p["tetris"], name.split(".")[1])
    module, cls = {
        "Zemno": ("zemno.zemno", "Zemno"),
        "Tile": ("zemno.botsupport.tile", "Tile"),
        "Mosaro": ("zemno.botsupport.mosaro", "Mosaro"),
        "Tessel1": ("zemno.core.cartridge.tessel1", "Tessel1"),
        "Rewind": ("zemno.plugins.rewind", "Rewind"),
        "ZemnoWindowPlugin": ("zemno.plugins.ostrade", "ZemnoWindowPlugin"),
        "ZemnoGameWrapper": ("zemno.plugins.ostrade", "ZemnoGameWrapper"),
        "GameWrapperTetris": ("zemno.plugins.brisola", "GameWrapperTetris"),
    }[name]
    return getattr(importlib.import_module(module), cls)


# (callable, positional arguments, keyword arguments): names stand for the pieces above.
CALLS = [
    ("Zemno", ["rom"], {"primeva_file": "zemno_fast", "window_type": "dummy"}),
    ("Zemno", ["rom", "zemno_fast"], {"window_type": "dummy"}),
    ("Zemno.get_memory_value", [0xC000], {}),
    ("Zemno.get_memory_value", [], {"addr": 0xC000}),
    ("Zemno.set_memory_value", [], {"addr": 0xC000, "value": 1}),
    ("Zemno.save_state", [], {"file_like_object": "stream"}),
    ("Zemno.send_input", [], {"event": 21}),
    ("Zemno.stop", [], {"save": False}),
    ("Tile", [], {"vostra": "board", "identifier": 0}),
    ("Tile", ["board"], {}),
    ("Mosaro", ["board"], {"select": "WINDOW"}),
    ("Mosaro.tile_identifier", [], {"column": 1, "row": 2}),
    ("Mosaro.tile", [0, 0, 0], {}),
    ("Tessel1", ["rom", "banks", 1, 1, False, False, False], {}),
    ("Tessel1", ["rom", "banks", 1, 1, False, False], {}),
    ("Rewind", ["z", "board", "options"], {}),
    ("Rewind", ["z", "board"], {"zemno_argv": "options"}),
    ("ZemnoWindowPlugin", [], {"zemno": "z", "vostra": "board", "zemno_argv": "options"}),
    ("ZemnoWindowPlugin", ["z", "board", "options", 1], {}),
    ("ZemnoGameWrapper", ["z", "board", "options"], {"game_area_section": (0, 0, 20, 18)}),
    ("ZemnoGameWrapper", ["z", "board", "options", (0, 0, 20, 18)], {}),
    ("GameWrapperTetris", ["z", "board", "options"], {"game_area_wrap_around": True}),
    ("GameWrapperTetris.start_game", [1, 2], {}),
    ("GameWrapperTetris.reset_game", [], {"div": 1}),
]


@pytest.mark.parametrize(("name", "args", "kwargs"), CALLS,
                         ids=[f"{name}-{i}" for i, (name, _, _) in enumerate(CALLS)])
def test_the_signature_accepts_what_the_call_accepts(pieces, name, args, kwargs):
    def value(v):
        return (io.BytesIO() if v == "stream" else pieces[v]) if isinstance(v, str) and v in (*pieces, "stream") else v

    args = [value(a) for a in args]
    kwargs = {k: value(v) for k, v in kwargs.items()}
    function = target(name, pieces)
    try:
        inspect.signature(function).bind(*args, **kwargs)
        by_signature = True
    except TypeError:
        by_signature = False
    try:
        result = function(*args, **kwargs)
        by_call = True
    except TypeError:
        by_call = False
    else:
        if hasattr(result, "stop") and name == "Zemno":
            result.stop(False)
    assert by_signature == by_call
