import errno
import os
import pathlib

import pytest

from zemno.core import primeva


@pytest.mark.parametrize("size, error, message", [
    (256, None, None),
    (0, IndexError, "not enough values found during array assignment, expected 256, got 0"),
    (255, IndexError, "not enough values found during array assignment, expected 256, got 255"),
    (257, IndexError, "too many values found during array assignment, expected 256"),
])
def test_primeva_file_sizes(tmp_path, size, error, message):
    path = tmp_path / "boot.bin"
    path.write_bytes(bytes(size))
    if error is None:
        primeva.Primeva(str(path))
        primeva.Primeva(primeva_file=path)  # path-like objects open too
    else:
        with pytest.raises(error) as info:
            primeva.Primeva(str(path))
        assert str(info.value) == message


def test_primeva_sources(tmp_path):
    primeva.Primeva("zemno_fast")
    primeva.Primeva(None)  # the project's own image beside the module
    assert os.path.exists(os.path.join(os.path.dirname(os.path.realpath(primeva.__file__)), "primeva.bin"))
    with pytest.raises(FileNotFoundError):
        primeva.Primeva(str(tmp_path / "missing.bin"))
    with pytest.raises(TypeError):
        primeva.Primeva()


def test_only_the_text_zemno_fast_selects_the_stub(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    primeva.Primeva("zemno_fast")  # no file needed
    for value in (pathlib.Path("zemno_fast"), b"zemno_fast"):
        with pytest.raises(FileNotFoundError):
            primeva.Primeva(value)
    (tmp_path / "zemno_fast").write_bytes(bytes(255))
    with pytest.raises(IndexError, match="got 255"):
        primeva.Primeva(pathlib.Path("zemno_fast"))


@pytest.mark.parametrize("name, error, code", [
    ("missing.bin", FileNotFoundError, errno.ENOENT),
    ("folder", IsADirectoryError, errno.EISDIR),
])
def test_file_errors_are_the_hosts(tmp_path, name, error, code):
    (tmp_path / "folder").mkdir()
    path = str(tmp_path / name)
    with pytest.raises(error) as info:
        primeva.Primeva(path)
    assert (info.value.errno, info.value.filename) == (code, path)
