"""The type stubs of the native modules: the build writes one beside each module, and stubs/ holds
committed copies, so that a change to what the bindings show scripts shows in review too."""
import difflib
import importlib
from pathlib import Path

import pytest

import zemno

ROOT = Path(__file__).resolve().parents[2]
BINDINGS = ROOT / "src" / "bindings"
COMMITTED = ROOT / "stubs"
REFRESH = "cmake --build build/dev --target zemno_refresh_stubs"


def native_modules():
    """Every binding file outside common/ is a module at its dotted path, as the build makes them."""
    files = (p.relative_to(BINDINGS) for p in BINDINGS.rglob("*.cpp"))
    return sorted(".".join(("zemno",) + f.with_suffix("").parts) for f in files if f.parts[0] != "common")


def committed_stub(module):
    return COMMITTED.joinpath(*module.split(".")).with_suffix(".pyi")


def generator_and_body(stub_text):
    """A stub's first line names the versions of its generator, whose output may differ between them."""
    first, _, body = stub_text.partition("\n")
    return first.lstrip("# "), body


@pytest.mark.parametrize("module", native_modules())
def test_native_module_stub_matches_committed_copy(module):
    built_path = Path(importlib.import_module(module).__file__).with_name(module.rpartition(".")[2] + ".pyi")
    assert built_path.is_file(), f"no stub beside the module: {built_path}"
    committed_path = committed_stub(module)
    assert committed_path.is_file(), f"no committed stub {committed_path.relative_to(ROOT)}: run {REFRESH}"
    built, committed = built_path.read_text(encoding="utf-8"), committed_path.read_text(encoding="utf-8")
    (built_by, built_body), (committed_by, committed_body) = generator_and_body(built), generator_and_body(committed)
    if built_body == committed_body:
        return
    if built_by != committed_by:
        pytest.skip(f"the committed stub comes from the {committed_by}, this build's from the {built_by}, "
                    "and they differ; stubs are compared where the generators are the same")
    diff = difflib.unified_diff(committed.splitlines(), built.splitlines(), str(committed_path.relative_to(ROOT)),
                                str(built_path), lineterm="", n=1)
    pytest.fail(f"the stub of {module} differs from its committed copy; after a change to the bindings, run\n"
                f"    {REFRESH}\n(the build of the README's Developing section) and commit stubs/.\n"
                + "\n".join(list(diff)[:60]), pytrace=False)


def test_every_committed_stub_is_of_a_native_module():
    committed = sorted(".".join(p.relative_to(COMMITTED).with_suffix("").parts) for p in COMMITTED.rglob("*.pyi"))
    assert committed == native_modules(), f"stubs/ does not mirror the native modules: run {REFRESH}"


def test_package_is_marked_as_typed():
    assert (Path(zemno.__file__).parent / "py.typed").is_file()
