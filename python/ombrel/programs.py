"""Keyword arguments turned into the programs' options, and the hints
that name a keyword when the program refuses its option."""

import numbers


def options(keywords):
    """Command-line options from keyword arguments: max_degree=3 gives
    --max-degree 3, trace=True gives --trace, None and False give nothing,
    a list or tuple is joined by commas (ladder=[1, 0.5] gives --ladder 1,0.5)."""
    args = []
    for key in ("help", "version"):
        if key in keywords:
            raise TypeError(f"{key}= asks for no run: help(ombrel) and help(ombrel.sample) "
                            f"describe the functions, `ombrel --{key}` the program")
    for key, value in keywords.items():
        if value is None or value is False:
            continue
        flag = "--" + key.replace("_", "-")
        if value is True:
            args.append(flag)
        elif isinstance(value, (list, tuple)):
            args += [flag, ",".join(str(v) for v in value)]
        else:
            args += [flag, str(value)]
    return args


def whole_number(what, value, least):
    """`value` as an int when it is a whole number (a Python or numpy
    integer, not a bool or a str) of at least `least`; else a TypeError or
    ValueError that names `what`."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{what} must be a whole number from {least}, "
                        f"not {value!r} ({type(value).__name__})")
    if value < least:
        raise ValueError(f"{what} must be a whole number from {least}, not {value}")
    return int(value)


def flag_hints(keywords, err):
    """For the options given True (a flag) that the program says need a
    value: a hint naming the keyword, else ""."""
    hints = []
    for key, value in keywords.items():
        flag = "--" + key.replace("_", "-")
        if value is True and f"option {flag} needs" in err:
            hints.append(f"{key}=True gives {flag} no value: give {key}=<value>")
    return f" ({'; '.join(hints)})" if hints else ""
