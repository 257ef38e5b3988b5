"""Checks zempo-dump's --subfields JSON Lines against the plain JSON Lines of the same records.

  check_subfields.py PLAIN SUBFIELDS    the same records in the same order; every field of
                                        SUBFIELDS is [tag, leading, [[code, text], ...]] with
                                        the tag of PLAIN's field, codes one ASCII letter or
                                        digit, no "^" and code inside any part, and leading +
                                        "^code text"... giving PLAIN's text back; prints "ok",
                                        the fields and the subfields compared
Any fault goes to the standard error with exit status 1.
"""
import json
import re
import sys

MARK = re.compile(r"\^[0-9A-Za-z]")


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def main(plain_file, split_file):
    plain = [json.loads(line) for line in open(plain_file, encoding="utf-8")]
    split = [json.loads(line) for line in open(split_file, encoding="utf-8")]
    if len(plain) != len(split):
        fail("%d records, want %d" % (len(split), len(plain)))
    fields = subfields = 0
    for p, s in zip(plain, split):
        if {k: v for k, v in p.items() if k != "fields"} != {k: v for k, v in s.items() if k != "fields"}:
            fail("MFN %s: the record's facts differ" % p["mfn"])
        if len(p["fields"]) != len(s["fields"]):
            fail("MFN %s: %d fields, want %d" % (p["mfn"], len(s["fields"]), len(p["fields"])))
        for (tag, text), got in zip(p["fields"], s["fields"]):
            if len(got) != 3 or got[0] != tag or not isinstance(got[1], str) or not isinstance(got[2], list):
                fail("MFN %s: field %r is not [tag, leading, pairs]" % (p["mfn"], got))
            joined = got[1]
            parts = [got[1]]
            for pair in got[2]:
                if len(pair) != 2 or not re.fullmatch(r"[0-9A-Za-z]", pair[0]):
                    fail("MFN %s: subfield %r" % (p["mfn"], pair))
                joined += "^" + pair[0] + pair[1]
                parts.append(pair[1])
                subfields += 1
            if joined != text:
                fail("MFN %s: field %d joins to %r, want %r" % (p["mfn"], tag, joined, text))
            for part in parts:
                if MARK.search(part):
                    fail("MFN %s: field %d: a mark left inside %r" % (p["mfn"], tag, part))
            fields += 1
    print("ok %d %d" % (fields, subfields))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        fail(__doc__)
    main(sys.argv[1], sys.argv[2])
