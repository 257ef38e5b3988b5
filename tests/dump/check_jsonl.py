"""Checks zempo-dump's JSON Lines with Python's own JSON parser and code page decoders.

  check_jsonl.py summary FILE...        strict parse of --encoding raw dumps; prints "D n" before
                                        the records of the n-th file (from 0), then one line
                                        "R mfn status leader_mfn field_count" a record and one
                                        "F tag hex" a field (the field's bytes in hex, "-" if none)
  check_jsonl.py decode RAW_JSONL RAW_LISTING [ENCODED_JSONL ENCODED_LISTING CODEC]...
                                        all dumps parse; every field of an ENCODED_JSONL equals
                                        the same field of RAW_JSONL decoded by Python's CODEC with
                                        errors="replace", and ENCODED_LISTING is RAW_LISTING so
                                        decoded; prints "ok" and the number of fields compared
Any fault goes to the standard error with exit status 1.
"""
import json
import re
import sys

# C1 controls and the bidirectional controls.
STEERING = re.compile("[\u0080-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]")

STATUS_WORDS = {"active", "deleted", "physically-deleted", "absent"}


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        fail("duplicate key in %r" % keys)
    return dict(pairs)


def reject_constant(name):
    fail("not JSON: " + name)


def records(path):
    data = open(path, "rb").read()
    try:
        text = data.decode("utf-8")  # strict: any ill-formed byte fails
    except UnicodeDecodeError as error:
        fail("%s: not UTF-8: %s" % (path, error))
    if text and not text.endswith("\n"):
        fail("%s: the last line has no line end" % path)
    out = []
    for number, line in enumerate(text.split("\n")[:-1], 1):
        if not line or "\r" in line:
            fail("%s:%d: empty line or carriage return" % (path, number))
        try:
            record = json.loads(line, object_pairs_hook=no_duplicates, parse_constant=reject_constant)
        except ValueError as error:
            fail("%s:%d: %s" % (path, number, error))
        if not isinstance(record, dict) or sorted(record) != ["fields", "leader_mfn", "mfn", "status"]:
            fail("%s:%d: wrong keys" % (path, number))
        if type(record["mfn"]) is not int or type(record["leader_mfn"]) is not int:
            fail("%s:%d: MFNs are not whole numbers" % (path, number))
        if record["status"] not in STATUS_WORDS:
            fail("%s:%d: status %r" % (path, number, record["status"]))
        for field in record["fields"]:
            if (not isinstance(field, list) or len(field) != 2 or type(field[0]) is not int
                    or not isinstance(field[1], str)):
                fail("%s:%d: field %r" % (path, number, field))
        out.append(record)
    return out


def raw_bytes(text):
    if any(ord(c) > 255 for c in text):
        fail("a raw dump holds a character above U+00FF")
    return bytes(ord(c) for c in text)


def summary(paths):
    lines = []
    for n, path in enumerate(paths):
        lines.append("D %d" % n)
        summarise(path, lines)
    print("\n".join(lines))


def summarise(path, lines):
    for r in records(path):
        lines.append("R %d %s %d %d" % (r["mfn"], r["status"], r["leader_mfn"], len(r["fields"])))
        for tag, text in r["fields"]:
            lines.append("F %d %s" % (tag, raw_bytes(text).hex() or "-"))


def decode(raw_path, raw_listing, rest):
    compared = 0
    listing = open(raw_listing, "rb").read()
    for k in range(0, len(rest), 3):
        encoded_path, encoded_listing, codec = rest[k:k + 3]
        compared += decode_fields(raw_path, encoded_path, codec)
        # The listings' control bytes are only their line ends, so the whole text decodes.
        raw_text, encoded_text = listing, open(encoded_listing, "rb").read()
        if codec == "utf-8":
            # UTF-8 lines are cut between characters, the raw ones between bytes: the texts
            # agree once each continuation line is joined to the line before it.
            raw_text = raw_text.replace(b"\n      ", b"")
            encoded_text = encoded_text.replace(b"\n      ", b"")
        raw_text, encoded_text = raw_text.decode(codec, errors="replace"), encoded_text.decode("utf-8")
        # The characters that steer a terminal are shown as U+FFFD in every listing; the mark
        # that ends a cut group is the byte 10h in the raw one, its glyph in the others.
        raw_text = STEERING.sub("\ufffd", raw_text).replace("\x10\n", "\u25ba\n")
        if codec == "utf-8":
            # and the raw group's 255 bytes may end in a piece of a character, which the UTF-8
            # listing leaves out whole.
            raw_text = re.sub("\ufffd+([.\u25ba])\n", "\\1\n", raw_text)
            encoded_text = re.sub("\ufffd+([.\u25ba])\n", "\\1\n", encoded_text)
        if raw_text != encoded_text:
            fail("%s: the listing is not the raw listing decoded by %s" % (encoded_listing, codec))
    print("ok %d" % compared)


def decode_fields(raw_path, encoded_path, codec):
    raw, encoded = records(raw_path), records(encoded_path)
    if len(raw) != len(encoded):
        fail("%d records against %d" % (len(raw), len(encoded)))
    compared = 0
    for a, b in zip(raw, encoded):
        if a["mfn"] != b["mfn"] or len(a["fields"]) != len(b["fields"]):
            fail("MFN %d: records differ" % a["mfn"])
        for (tag, text), (tag2, text2) in zip(a["fields"], b["fields"]):
            expected = raw_bytes(text).decode(codec, errors="replace")
            if tag != tag2 or expected != text2:
                fail("MFN %d tag %d: expected %r, got %r" % (a["mfn"], tag, expected, text2))
            compared += 1
    return compared


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "summary":
        summary(sys.argv[2:])
    elif len(sys.argv) >= 4 and len(sys.argv) % 3 == 1 and sys.argv[1] == "decode":
        decode(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        fail(__doc__)
