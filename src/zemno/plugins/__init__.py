"""The plug-ins: windows, tools and game wrappers."""
import io
import os
import time

from zemno.utils import _replace_file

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


def _save_image(image, target, **options):
    """Saves the Pillow `image` to `target` with Pillow's save `options`. A path is written in memory first
    (the format from the path's extension, as Pillow reads it) and then replaces the file at once, so a
    failed save leaves an earlier file of that name as it was; any other target is handed to Pillow."""
    if not isinstance(target, (str, bytes, os.PathLike)):
        image.save(target, **options)
        return
    buffer = io.BytesIO()
    # Pillow takes the format from a file object's name as from a path.
    buffer.name = target
    image.save(buffer, **options)
    _replace_file(target, buffer.getbuffer())


def _save_or_log(plugin, logger, failed):
    """Calls the plug-in's `save()`, a subclass's too. An Exception from it is logged on `logger` as
    `failed` (its %s the error) and the frame goes on: the request is spent, not retried each tick."""
    try:
        plugin.save()
    except Exception as e:
        logger.error(failed, e)


def _pillow_enabled(image_module, logger, warning, context):
    """enabled() of a plug-in that needs Pillow: true when `image_module` (its module's `Image`) is there,
    else `warning` on `logger` and false. An error is reported under `context` and answers false."""
    try:
        if image_module is not None:
            return True
        logger.warning(warning)
    except Exception:
        from zemno.plugins.ostrade import _report_error  # the plug-in bases load only with a plug-in

        _report_error(context)
    return False
