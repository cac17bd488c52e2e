"""Builds half-built objects of one script-visible class and calls every operation on them.

Run as ``python half_built.py MODULE CLASS FOLDER``: for a subclass whose ``__init__`` skips the base's and for a
bare ``cls.__new__(cls)``, each method, property and item operation is called with plausible arguments, then the
object is handed to every place that takes an object (fields, events, constructors). Each call may raise; the
process must not crash. Before each call a line names it, so that the parent can tell which one
crashed the process.
"""

import importlib
import inspect
import io
import os
import pkgutil
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import numpy as np  # noqa: E402

import romkit  # noqa: E402

SKIPPED = {"__init__", "__new__", "__init_subclass__", "__subclasshook__", "__class__", "__doc__", "__module__",
           "__dict__", "__weakref__", "__getattribute__", "__setattr__", "__delattr__", "__dir__", "__reduce__",
           "__reduce_ex__", "__sizeof__", "__format__", "__getstate__", "__class_getitem__", "__nb_signature__",
           "__slots__", "__orig_bases__", "__parameters__", "__annotations__", "__abstractmethods__"}


def script_classes():
    """(module, class name) of every class the package's modules define, each once."""
    import zemno

    found = {}
    for info in pkgutil.walk_packages(zemno.__path__, "zemno."):
        try:
            module = importlib.import_module(info.name)
        except ImportError:  # the shared libraries beside the modules
            continue
        for value in vars(module).values():
            if inspect.isclass(value) and value.__module__ == info.name:
                found.setdefault(value, (info.name, value.__qualname__))
    return sorted(found.values())


def world(folder):
    """The objects that real arguments are made of: a front on a test ROM and its pieces."""
    from zemno import WindowEvent, Zemno

    rom = romkit.write_rom(os.path.join(folder, "half.gb"), romkit.COUNTER_PROGRAM, title="TEST")
    front = Zemno(rom, primeva_file="zemno_fast", window_type="dummy")
    board = front.plugin_manager.nullora.vostra
    options = {"window_type": "dummy", "scale": 1, "color_palette": (0xFFFFFF, 0x999999, 0x555555, 0x000000)}
    image = np.frombuffer(bytearray(romkit.build_rom()), dtype=np.uint8).reshape(-1, 0x4000)
    return {
        "rom": rom,
        "front": front,
        "board": board,
        "options": options,
        "event": WindowEvent.PRESS_BUTTON_A,
        "banks": image,
        "path": os.path.join(folder, "out.png"),
    }


def constructor_arguments(cls, w):
    """Arguments that the class's own constructor would take."""
    name = cls.__name__
    if name == "Zemno":
        return (w["rom"],), {"primeva_file": "zemno_fast", "window_type": "dummy"}
    if name == "Motherboard":
        return (w["rom"], "zemno_fast", w["options"]["color_palette"], False, False), {}
    if name in ("BotSupportManager",) or name.startswith(("Window", "GameWrapper", "Zemno")) or name in (
            "PluginManager", "Debug", "Rewind", "AutoPause", "DisableInput", "ScreenRecorder", "ScreenshotRecorder",
            "RecordReplay"):
        if name == "BotSupportManager":
            return (w["front"], w["board"]), {}
        if name == "ZemnoGymEnv":
            return (w["front"],), {}
        return (w["front"], w["board"], dict(w["options"])), {}
    if name in ("Screen",):
        return (w["board"],), {}
    if name in ("Sprite", "Tile"):
        return (w["board"], 0), {}
    if name == "Mosaro":
        return (w["board"], "BACKGROUND"), {}
    if name == "CPU":
        return (w["board"],), {}
    if name in ("BaseMBC", "ROMOnly") or name.startswith("Tessel"):
        return (w["rom"], w["banks"], 1, 0, False, False, False), {}
    if name == "_ControllerArguments":
        return (w["rom"], w["banks"], 1, 0, False, False, False), {}
    if name == "Horolin":
        return (w["rom"],), {}
    if name == "Renderer":
        return (w["options"]["color_palette"],), {}
    if name == "Primeva":
        return ("zemno_fast",), {}
    if name in ("LCDCRegister", "PaletteRegister", "WindowEvent", "WindowEventMouse"):
        return (0,), {}
    if name == "IntIOWrapper":
        return (io.BytesIO(),), {}
    return (), {}


def argument(parameter, w):
    """A plausible value for a parameter, by its name."""
    values = {
        "events": [w["event"]],
        "event": w["event"],
        "file_like_object": io.BytesIO(),
        "file": io.BytesIO(),
        "path": w["path"],
        "identifiers": [[0]],
        "tile_identifiers": [0],
        "ignore": (),
        "observation_type": "tiles",
        "action_type": "press",
        "title": "x",
        "save": False,
        "switch": True,
        "frame": np.zeros((144, 160, 3), dtype=np.uint8),
        "world_level": (1, 1),
    }
    return values.get(parameter, 0)


def parameters(function):
    """Names of the parameters after self, read from the signature or nanobind's first docstring line."""
    try:
        signature = inspect.signature(function)
        names = [p.name for p in signature.parameters.values()
                 if p.default is p.empty and p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD)]
        return names[1:] if names and names[0] == "self" else names
    except (TypeError, ValueError):
        pass
    first = (getattr(function, "__doc__", None) or "").split("\n")[0]
    match = re.match(r"\w+\((.*)\)", first)
    if not match:
        return []
    names = []
    for part in match.group(1).split(","):
        part = part.strip()
        if not part or part.startswith("*") or part == "/" or "=" in part:
            continue
        names.append(part.split(":")[0].strip())
    return names[1:] if names and names[0] == "self" else names


def operations(cls):
    """(name, static attribute) of every operation a script can reach on the class, in a stable order."""
    found = []
    for name in sorted(dir(cls)):
        if name in SKIPPED or (name.startswith("__") and not any(name in vars(k) for k in cls.__mro__[:-1])):
            continue
        found.append((name, inspect.getattr_static(cls, name)))
    return found


def call(label, thunk):
    print("CALL", label, flush=True)
    try:
        thunk()
    except Exception as error:  # any exception is an answer; only a crash is not
        print("  raised", type(error).__name__, str(error)[:100].replace("\n", " "), flush=True)


def exercise(obj, cls, w, variant):
    for name, static in operations(cls):
        label = f"{variant} {cls.__name__}.{name}"
        if isinstance(static, property) or type(static).__name__ in ("getset_descriptor", "member_descriptor"):
            call(label + " get", lambda: getattr(obj, name))
            call(label + " set", lambda: setattr(obj, name, getattr(obj, name)))
            call(label + " set 0", lambda: setattr(obj, name, 0))
            continue
        target = getattr(obj, name, None) if not isinstance(static, (staticmethod, classmethod)) else None
        if not callable(target) or isinstance(target, type):
            continue
        args = [argument(p, w) for p in parameters(target)]
        call(label, lambda: target(*args))
    for label, thunk in (("len", lambda: len(obj)), ("repr", lambda: repr(obj)), ("str", lambda: str(obj)),
                         ("getitem", lambda: obj[0]), ("getitem slice", lambda: obj[0:2, 0]),
                         ("setitem", lambda: obj.__setitem__(0, 0)), ("iter", lambda: list(iter(obj))),
                         ("eq", lambda: obj == obj), ("hash", lambda: hash(obj))):
        call(f"{variant} {cls.__name__} {label}", thunk)


def half_built(cls, w):
    """(variant, object or None) for the two ways a script gets an object whose __init__ never ran."""
    args, kwargs = constructor_arguments(cls, w)
    built = []
    try:
        sub = type("Half" + cls.__name__, (cls,), {"__init__": lambda self, *a, **k: None})
    except TypeError:  # a final class: nothing to subclass
        sub = None
    if sub is not None:
        print("CALL build subclass", flush=True)
        try:
            built.append(("subclass", sub(*args, **kwargs)))
        except Exception:
            pass
    print("CALL build bare", flush=True)
    try:
        built.append(("bare", cls.__new__(cls)))
    except Exception:
        # A class that takes its fields when it is allocated: with empty ones, then with real ones.
        for variant, given in (("bare with nones", (None,) * len(args)), ("bare with arguments", args)):
            try:
                built.append((variant, cls.__new__(cls, *given)))
            except Exception:
                pass
    return built


def hand_over(obj, cls, w, variant):
    """Gives the object to the places that take objects: the fields of a front with most plug-ins on and of
    its plug-in manager, its event queue, then frames and a stop; and every constructor, in each argument's place,
    with the operations of what it builds."""
    from zemno import Zemno

    label = f"{variant} {cls.__name__} as"
    front = Zemno(romkit.write_rom(w["rom"] + ".tetris.gb", romkit.COUNTER_PROGRAM, title="TETRIS"),
                  primeva_file="zemno_fast", window_type="headless", game_wrapper=True, rewind=True,
                  record_input=True, autopause=True)
    for target in (front, front.plugin_manager):
        for name, static in operations(type(target)):
            if isinstance(static, property):
                call(f"{label} {type(target).__name__}.{name}", lambda: setattr(target, name, obj))
    call(f"{label} an event", lambda: front._handle_events([obj]))
    call(f"{label} input", lambda: front.send_input(obj))
    for frame in range(3):
        call(f"{label} a field, frame {frame}", front.tick)
    call(f"{label} a field, stop", lambda: front.stop(False))
    for module, name in script_classes():
        consumer = getattr(importlib.import_module(module), name)
        args, kwargs = constructor_arguments(consumer, w)
        for place in range(len(args)):
            given = list(args)
            given[place] = obj
            print("CALL", f"{label} argument {place} of {name}", flush=True)
            try:
                built = consumer(*given, **kwargs)
            except Exception:
                continue
            exercise(built, consumer, w, f"{label} argument {place}:")


def main(module_name, class_name, folder):
    import zemno

    print("package", zemno.__file__, flush=True)
    w = world(folder)
    cls = getattr(importlib.import_module(module_name), class_name)
    for module in ("zemno.plugins.corvane", "zemno.plugins.brisola", "zemno.plugins.pufferne"):
        importlib.import_module(module).START_WAIT_FRAMES = 3
    for variant, obj in half_built(cls, w):
        exercise(obj, cls, w, variant)
        hand_over(obj, cls, w, variant)
        del obj
    w["front"].stop(False)
    print("DONE", flush=True)


if __name__ == "__main__":
    main(*sys.argv[1:4])
