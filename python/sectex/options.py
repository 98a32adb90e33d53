"""The module's options as keyword arguments.

They are the flags of ``sectex convert``, with underscores for dashes, the
same values and the same defaults; the extension checks them with the
command's own parsers.

======================= ==================================================
``heading_style``       {"Name": level} (level 1 to 6, or None or "none"
                        for never a heading), or "NAME=LEVEL" strings
``detect``              {level: {"max-chars": 80, "bold": True, ...}} or
                        {level: None} to turn a level off, or
                        "LEVEL:key=value,..." strings
``no_default_headings`` no built-in rules ("Title", "Heading 1" to
                        "Heading 6", big bold lines)
``headings_in_regions``, ``keep_detecting``, ``no_autolink``,
``fixed_date``, ``skip_outline``: flags, False by default
``memory_limit``        page memory before the spool moves to a file:
                        bytes or a size such as "32M" (the default)
``max_memory``          refuse documents that need more heap than this
``charset``             the output charset's name or number ("UTF-8")
======================= ==================================================
"""

KINDS = ("html", "text", "xml")

_FLAGS = ("no_default_headings", "headings_in_regions", "keep_detecting", "no_autolink", "fixed_date",
          "skip_outline")
_VALUES = ("heading_style", "detect", "memory_limit", "max_memory", "charset")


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


def job_options(options):
    """The options of ``sectex.convert`` as the extension takes them."""
    unknown = sorted(set(options) - set(_FLAGS) - set(_VALUES))
    if unknown:
        raise TypeError(f"unknown option {unknown[0]!r}")
    result = {flag: bool(options.get(flag, False)) for flag in _FLAGS}
    result["heading_style"] = _heading_styles(options.get("heading_style") or [])
    result["detect"] = _descriptors(options.get("detect") or [])
    for name in ("memory_limit", "max_memory", "charset"):
        if options.get(name) is not None:
            result[name] = str(options[name])
    return result
