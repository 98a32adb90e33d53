#!/usr/bin/python3
"""Writes the seed corpus of first_pass_fuzzer: small documents in the
fuzzer's input format (four setting bytes, then reads of a 16-bit length and
that many bytes). Run from anywhere; the seeds land in corpus/first_pass."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "first_pass")


def token(code, payload=b""):
    return bytes([code]) + struct.pack("<i", 5 + len(payload)) + payload


def text(s):
    data = s.encode("utf-8") if isinstance(s, str) else s
    return token(0, struct.pack("<I", len(data)) + data)


def paragraph_end():
    return token(13)


def font(font_id, size):
    return token(15, struct.pack("<Ii", font_id, size))


def attribute(code):
    return token(4, struct.pack("<i", code))


def style(number):
    return token(28, bytes([2]) + struct.pack("<i", number))


def date(fmt, s):
    run = text(s)
    return bytes([10]) + struct.pack("<i", 7 + len(run)) + bytes([5, fmt]) + run + b"\x0b" * 80


def note(subtype, note_id):
    return token(10, bytes([subtype, 0]) + struct.pack("<i", note_id))


def link_start(link_id):
    return token(17, bytes([1]) + struct.pack("<iIII", link_id, 0, 0, 0))


def link_end():
    return token(17, bytes([0]))


def outline_entry(level, value, s):
    data = s.encode()
    return token(38, bytes([2]) + struct.pack("<IIi", level, value, len(data)) + data)


def outline_select(number):
    return token(38, bytes([3]) + struct.pack("<I", number))


def reads(settings, chunks):
    out = bytes(settings)
    for chunk in chunks:
        out += struct.pack("<H", len(chunk)) + chunk
    return out


def cut(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)]


def main():
    os.makedirs(OUT, exist_ok=True)
    doc = (style(1) + text("Introduction") + paragraph_end() + text("Body text of the first part.") +
           paragraph_end() + attribute(32769) + font(2, 40) + text("Bold title") + attribute(1) +
           paragraph_end() + text("More body") + note(0, 7) + text(" and a date ") + date(2, "x") +
           paragraph_end())
    long_doc = b"".join(text("paragraph %d with some words" % i) + paragraph_end() for i in range(300))
    seeds = {
        "single_read": reads([0, 1, 1, 0], [doc]),
        "many_reads_spilled": reads([0, 3, 1, 0], cut(long_doc, 700)),
        "token_cut_by_reads": reads([1, 1, 1, 0], cut(doc * 4, 37)),
        "links_and_notes": reads([4, 0, 1, 0], [text("see http://example.com/page and www.test.org") +
                                                 link_start(3) + text("named") + link_end() + note(1, 2) +
                                                 token(10, bytes([6]) + struct.pack("<I", 9)) + paragraph_end()]),
        "outline": reads([2, 0, 1, 0], [outline_entry(0, 1, "Top") + outline_entry(1, 2, "Sub") +
                                        outline_select(1) + text("Top") + paragraph_end() +
                                        outline_select(2) + text("Sub") + paragraph_end()]),
        "notes_links_images": reads([4, 0, 1, 0], [
            outline_entry(0, 1, "Top") + outline_select(1) + token(17, bytes([2]) + struct.pack("<II", 1, 0)) +
            text("Top") + paragraph_end() + text("see (http://a.org/x), www.b.org.") +
            token(16, bytes([0]) + bytes(24) + struct.pack("<ii", 1, 2)) + note(0, -2) + note(1, 5) +
            token(10, bytes([7]) + struct.pack("<I", 4)) + link_start(6) + text("n") + link_end() + date(7, "d"),
            token(19, b"pic.png\0" + struct.pack("<IIII", 0, 0, 2, 0) + bytes(4 + 36 + 21) + struct.pack("<I", 0)),
            text("more") + paragraph_end()]),
        "wide_text": reads([0, 0, 3, 0], [text("W\0i\0d\0e\0".encode("latin-1")) + paragraph_end()]),
        "allocation_failure": reads([0, 1, 1, 9], cut(long_doc[:6000], 1000)),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
