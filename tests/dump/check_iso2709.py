"""Reads zempo-dump's ISO 2709 back with Debian's yaz-marcdump and compares it with the JSON Lines
of the same records.

  check_iso2709.py compare ISO JSONL    every record of ISO, as yaz-marcdump reads it (its
                                        directory and its field data), is the record of JSONL
                                        with the same place among the records that ISO 2709 can
                                        hold (active and logically deleted ones), field for field;
                                        prints "ok", the records and the fields compared
  check_iso2709.py lines LINES ISO      LINES is ISO cut into lines of 80 bytes, each ended by
                                        CR LF, every record on lines of its own; prints "ok"
yaz-marcdump takes indicator and subfield code lengths of 0 as 2 and splits the data of tags
from 010 up into indicators and subfields; so the field data is read from a copy in which every
tag is 001, a control field that yaz gives whole, and the tags from yaz's account of the
original's directory (-v). Any fault goes to the standard error with exit status 1.
"""
import json
import re
import subprocess
import sys

DIRECTORY = re.compile(r"^\(Directory offset (\d+): Tag (\d{3}), length (\d{4}), starting (\d{5})\)$")


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def records_of(data):
    """Splits ISO bytes by the record lengths of the leaders."""
    records, pos = [], 0
    while pos < len(data):
        length = int(data[pos:pos + 5])
        record = data[pos:pos + length]
        if len(record) != length or record[-1:] != b"\x1d":
            fail("record at byte %d: no record terminator at its length %d" % (pos, length))
        records.append(record)
        pos += length
    return records


def yaz(args, data):
    run = subprocess.run(["yaz-marcdump"] + args + ["/dev/stdin"], input=data, capture_output=True)
    if run.returncode != 0:
        fail("yaz-marcdump %s: status %d: %s" % (args, run.returncode, run.stderr.decode(errors="replace")))
    return run.stdout


def directories(data):
    """Per record the (tag, length, start) entries, as yaz-marcdump -v reports the directory."""
    out, current = [], None
    for line in yaz(["-v", "-i", "marc", "-o", "line"], data).decode("utf-8", errors="replace").split("\n"):
        if line.startswith("(Record length"):
            current = []
            out.append(current)
            continue
        m = DIRECTORY.match(line)
        if m:
            current.append((m.group(2), int(m.group(3)), int(m.group(4))))
    return out


def field_data(data):
    """Per record the leader and the field texts, read by yaz from a copy whose tags are all 001."""
    patched, pos = bytearray(data), 0
    while pos < len(patched):
        length, base = int(patched[pos:pos + 5]), int(patched[pos + 12:pos + 17])
        for entry in range(pos + 24, pos + base - 1, 12):
            patched[entry:entry + 3] = b"001"
        pos += length
    text = yaz(["-i", "marc", "-o", "json"], bytes(patched)).decode("utf-8")
    decoder, pos, out = json.JSONDecoder(), 0, []
    while True:
        while pos < len(text) and text[pos].isspace():
            pos += 1
        if pos >= len(text):
            return out
        obj, pos = decoder.raw_decode(text, pos)
        out.append((obj["leader"], [f["001"] for f in obj["fields"]]))


def expected(jsonl):
    """The records ISO 2709 holds, with the fields it can hold."""
    out = []
    for line in open(jsonl, encoding="utf-8"):
        record = json.loads(line)
        if record["status"] not in ("active", "deleted"):
            continue
        fields = []
        for tag, text in record["fields"]:
            size = len(text.encode("utf-8")) + 1
            if 0 <= tag <= 999 and size <= 9999 and not any(c in text for c in "\x1d\x1e\x1f"):
                fields.append(("%03d" % tag, text))
        if 26 + sum(12 + len(text.encode("utf-8")) + 1 for _, text in fields) > 99999:
            continue  # left out whole
        out.append((record["mfn"], "d" if record["status"] == "deleted" else "n", fields))
    return out


def compare(iso, jsonl):
    data = open(iso, "rb").read()
    records = records_of(data)
    dirs, texts, want = directories(data), field_data(data), expected(jsonl)
    if not (len(records) == len(dirs) == len(texts) == len(want)):
        fail("records: %d in the file, %d directories and %d records read by yaz, %d in the JSON Lines"
             % (len(records), len(dirs), len(texts), len(want)))
    fields = 0
    for record, directory, (leader, got), (mfn, status, wanted) in zip(records, dirs, texts, want):
        where = "MFN %d" % mfn
        base = int(record[12:17])
        # yaz reports indicator and subfield code lengths of 0 as the 2 it assumed.
        if (leader[5] != status or record[10:12] != b"00" or leader[20:24] != "4500"
                or base != 24 + 12 * len(wanted) + 1 or int(leader[0:5]) != len(record)):
            fail("%s: leader %r (want status %s, %d entries)" % (where, leader, status, len(wanted)))
        if [t for t, _ in wanted] != [t for t, _, _ in directory]:
            fail("%s: tags %r, want %r" % (where, [t for t, _, _ in directory], [t for t, _ in wanted]))
        if [t for _, t in wanted] != got:
            for (tag, w), g in zip(wanted, got):
                if w != g:
                    fail("%s: field %s reads %r, want %r" % (where, tag, g, w))
            fail("%s: %d fields, want %d" % (where, len(got), len(wanted)))
        start = 0
        for (tag, length, at), (_, text) in zip(directory, wanted):
            size = len(text.encode("utf-8")) + 1
            if length != size or at != start or record[base + at + size - 1:base + at + size] != b"\x1e":
                fail("%s: field %s has length %d at %d, want %d at %d" % (where, tag, length, at, size, start))
            start += size
        fields += len(wanted)
    print("ok %d %d" % (len(records), fields))


def lines(lines_file, iso):
    data, plain = open(lines_file, "rb").read(), open(iso, "rb").read()
    joined, pos = bytearray(), 0
    for record in records_of(plain):
        for at in range(0, len(record), 80):
            piece = record[at:at + 80]
            if data[pos:pos + len(piece) + 2] != piece + b"\r\n":
                fail("line at byte %d is not the record's bytes %d to %d and CR LF" % (pos, at, at + len(piece)))
            pos += len(piece) + 2
            joined += piece
    if pos != len(data):
        fail("%d bytes after the last record's last line" % (len(data) - pos))
    print("ok")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "lines":
        lines(sys.argv[2], sys.argv[3])
    else:
        fail(__doc__)
