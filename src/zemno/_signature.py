"""``inspect.signature`` for the package's native functions, read from the signature their binding records."""

import __future__
import inspect
import re

_DEFAULT = re.compile(r"\\(\d+)")


def signature_of(function):
    """The inspect.Signature of a native function or method (a bound method without its first parameter)."""
    bound = hasattr(function, "__func__") and getattr(function, "__self__", None) is not None
    target = function.__func__ if bound else function
    signatures = target.__nb_signature__
    if len(signatures) != 1:
        raise ValueError(f"{target.__qualname__} has {len(signatures)} signatures")
    text, _, defaults = signatures[0]
    namespace = {}

    def default(match):
        name = f"__default{match.group(1)}"
        namespace[name] = defaults[int(match.group(1))]
        return name

    # Annotations stay text: the types they name need not be importable here.
    code = compile(_DEFAULT.sub(default, text) + ": pass", "<signature>", "exec",
                   __future__.annotations.compiler_flag, dont_inherit=True)
    exec(code, namespace)
    signature = inspect.signature(namespace[target.__name__])
    if bound:
        signature = signature.replace(parameters=list(signature.parameters.values())[1:])
    return signature


def class_signature(cls):
    """A class's call signature, from its __init__ without the instance (Python 3.10, whose inspect finds none
    for a native class); AttributeError, which inspect takes as no answer, when there is none."""
    init = cls.__init__
    try:
        signature = signature_of(init) if hasattr(init, "__nb_signature__") else inspect.signature(init)
    except (TypeError, ValueError) as error:
        raise AttributeError("__signature__") from error
    return signature.replace(parameters=list(signature.parameters.values())[1:])
