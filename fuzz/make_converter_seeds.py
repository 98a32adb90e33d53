#!/usr/bin/python3
"""Writes the seed corpus of converters_fuzzer: small token streams in the
fuzzer's input format (converter, run plan, section level, then tokens).
Run from anywhere; the seeds land in corpus/converters."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "converters")


def token(code, payload=b""):
    return bytes([code]) + struct.pack("<i", 5 + len(payload)) + payload


def text(s):
    data = s.encode("utf-8")
    return token(0, struct.pack("<I", len(data)) + data)


END = token(13)


def attr(code, on=True):
    return token(4, struct.pack("<i", code + (32768 if on else 0)))


def style(number):
    return token(28, bytes([2]) + struct.pack("<i", number))


def outline(level):
    return token(25, struct.pack("<i", level))


def item(level, kind, list_id, label):
    data = label.encode("utf-8")
    return token(7, bytes([level, kind]) + struct.pack("<II", list_id, len(data)) + data)


def table(subtype, value=0):
    return token(2, bytes([subtype]) + struct.pack("<I", value))


def note(subtype, note_id):
    if subtype in (0, 1):
        return token(10, bytes([subtype, 0]) + struct.pack("<i", note_id))
    return token(10, bytes([subtype]) + struct.pack("<I", note_id))


def date(s):
    data = s.encode("utf-8")
    run = bytes([0]) + struct.pack("<II", 9 + len(data), len(data)) + data
    head = bytes([10]) + struct.pack("<i", 16) + bytes([5, 0])
    return (head + run).ljust(16 + 80, b"\x0b")


def link_start(name_id):
    return token(17, bytes([1]) + struct.pack("<iIII", name_id, 0, 0, 0))


LINK_END = token(17, bytes([0]))


def target(target_id, name):
    data = name.encode("utf-8")
    return token(17, bytes([2]) + struct.pack("<II", target_id, len(data)) + data)


def image(name, width, height, flags, alt):
    data = name.encode("utf-8") + b"\0"
    data += struct.pack("<IIII", width, height, flags, 0) + bytes(61)
    alt_bytes = alt.encode("utf-8")
    return token(19, data + struct.pack("<I", len(alt_bytes)) + alt_bytes)


SEEDS = {
    "paragraphs": outline(1) + text("Title") + END + style(2) + text("Body & <more>") + END,
    "attributes": attr(1) + text("bold ") + attr(2) + text("both") + attr(1, False) + text(" it") + END,
    "links": text("See ") + link_start(0) + text("site") + LINK_END + link_start(1) + text("in") + LINK_END
    + target(1, "_Toc1") + link_start(2) + text("bad") + LINK_END + END,
    "lists": item(0, 0, 1, "\u2022") + text("one") + END + item(1, 1, 2, "1.") + text("two") + END
    + text("after") + END,
    "tables": table(1, 2) + table(2) + table(3, 1) + text("a") + END + table(4) + table(3, 2)
    + table(1, 1) + table(3, 1) + text("in") + END + table(6) + table(4) + table(5) + table(6),
    "notes": note(0, 1) + text("note body") + END + note(1, 2) + text("end") + END + note(6, 3) + END,
    "breaks": text("a") + token(14) + text("b") + token(22) + date("1 May") + END + token(18, bytes([1]))
    + token(18, bytes([3])) + b"\x0b\x0b" + token(15, struct.pack("<Ii", 1, 24)),
    "images": image("media/a.png", 1440, 720, 0, "alt") + image("b.png", 0, 0, 2, "") + END,
    "special": token(3, struct.pack("<I", 0x263A)) + text("\u00e9\x01") + token(0, b"\x05\0\0\0\xff\xfe") + END,
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for converter in range(3):
        for plan, (name, body) in enumerate(sorted(SEEDS.items())):
            header = bytes([converter, (plan * 5) % 32, plan % 3])
            with open(os.path.join(OUT, "%d-%s" % (converter, name)), "wb") as f:
                f.write(header + body)


if __name__ == "__main__":
    main()
