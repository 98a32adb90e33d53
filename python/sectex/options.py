"""The module's options as keyword arguments.

They come from the host's option table, the one that makes the flags of
``sectex convert``: each flag is a keyword with underscores for dashes,
with the same values, the same defaults and the same checks. ``OPTIONS``
lists them (keyword, flag, kind, value_name, help, default); ``describe()``
prints them.

Flags (``kind`` "flag") take True or False. Values take a string (or a
number, such as ``memory_limit=65536``). Lists take a string or a list of
strings, as the command's repeated flags; two of them also take a dict:

``heading_style``  {"Name": level}: level 1 to 6, or None or "none" for
                   never a heading ("Name=LEVEL" strings otherwise)
``detect``         {level: {"max-chars": 80, "bold": True, ...}}, or
                   {level: None} to turn a level off ("LEVEL:key=value,..."
                   strings otherwise)
"""

from . import _sectex

KINDS = ("html", "text", "xml", "md", "json")

OPTIONS = tuple(_sectex.option_table())
_BY_KEYWORD = {option["keyword"]: option for option in OPTIONS}


def describe():
    """The options and their help, one a line."""
    lines = []
    for option in OPTIONS:
        value = "" if option["kind"] == "flag" else f"={option['value_name']}"
        default = f" (default {option['default']})" if option["default"] else ""
        lines.append(f"{option['keyword']}{value}: {option['help']}{default}")
    return "\n".join(lines)


def _strings(value):
    return [value] if isinstance(value, str) else list(value)


def _heading_styles(value):
    if not isinstance(value, dict):
        return _strings(value)
    return [f"{name}={'none' if level is None else level}" for name, level in value.items()]


def _detect_value(value):
    if value is True:
        return "1"
    if value is False:
        return "0"
    return str(value)


def _descriptors(value):
    if not isinstance(value, dict):
        return _strings(value)
    rules = []
    for level, keys in value.items():
        if keys is None:
            rules.append(f"{level}:none")
        else:
            body = ",".join(f"{key.replace('_', '-')}={_detect_value(v)}" for key, v in keys.items())
            rules.append(f"{level}:{body}")
    return rules


# Python forms of list values beyond strings, by keyword.
_LIST_FORMS = {"heading_style": _heading_styles, "detect": _descriptors}


def job_options(options):
    """The options of ``sectex.convert`` as the extension takes them."""
    unknown = sorted(set(options) - set(_BY_KEYWORD))
    if unknown:
        raise TypeError(f"unknown option {unknown[0]!r}")
    result = {}
    for keyword, value in options.items():
        if value is None:
            continue
        kind = _BY_KEYWORD[keyword]["kind"]
        if kind == "flag":
            result[keyword] = bool(value)
        elif kind == "list":
            result[keyword] = _LIST_FORMS.get(keyword, _strings)(value)
        else:
            result[keyword] = str(value)
    return result
