"""The plug-ins: windows, tools and game wrappers."""
import os
import time

CAPTURE_FOLDER_MODE = 0o755
# What a name made from a cartridge title must not hold: path separators, and
# characters that file systems refuse in a name (controls and NUL among them).
_UNSAFE_IN_NAME = frozenset('/\\<>:"|?*') | frozenset(map(chr, range(32))) | {"\x7f"}


def _safe_name(text):
    """`text` with every character that cannot stand inside one file name replaced by "_"."""
    return "".join("_" if c in _UNSAFE_IN_NAME else c for c in text)


def _capture_path(folder, title, time_pattern):
    """The default path of a recording or screenshot: the folder `folder` of the working
    directory (made when missing), then the title as literal text and the local time
    formatted with `time_pattern`; the file always lands directly inside the folder."""
    directory = os.path.join(os.curdir, folder)
    if not os.path.exists(directory):
        os.makedirs(directory, mode=CAPTURE_FOLDER_MODE)
    return os.path.join(directory, _safe_name(title) + time.strftime(time_pattern))



def _argv_of(classes):
    """A generator of each class's `argv`, read when the generator reaches the class."""
    return (cls.argv for cls in classes)
