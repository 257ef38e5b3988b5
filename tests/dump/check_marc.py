#!/usr/bin/env python3
"""Reads zempo-dump's MARC exports back with readers nobody here wrote (Debian's yaz-marcdump,
Catmandu's ISO, XML and MiJ importers, MARC::Lint) and holds them to the JSON Lines of the same
records split at their subfields (--subfields), by the rules that the manual page gives.

  check_marc.py DIR   DIR holds out.mrc (marc21), out.xml (marcxml), out.mij (mij) and
                      out.jsonl (jsonl --subfields) of one run's arguments

Prints "ok RECORDS FIELDS CONTENT" (CONTENT: records with MARC::Lint content warnings) or one
line a problem.
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

INDICATOR = re.compile(r"^[0-9a-z #]{2}$")

# MARC::Lint's own check of each record, and the warnings of MARC::Record's decoding, which are
# about the record's structure (directory, indicators, subfields, leader).
LINT = r"""
use strict; use warnings;
use MARC::File::USMARC; use MARC::Lint;
binmode STDOUT, ':utf8';
my $file = MARC::File::USMARC->in($ARGV[0]) or die "cannot open";
my $lint = MARC::Lint->new;
while (my $r = $file->next()) {
  print "decode\t$_\n" for $r->warnings();
  $lint->check_record($r);
  my @w = $lint->warnings;
  print "lint\t$_\n" for @w;
  print "record\t", scalar(@w), "\n";
}
"""
# Lint messages about structure rather than content; none may appear.
STRUCTURAL = re.compile(r"indicator.*(invalid|more than|length)|no subfield|subfield code|leader|directory|"
                        r"not numeric|record length|base address|field terminator", re.I)


def iso_bytes(field):
    """The bytes a field takes in ISO 2709, its terminator counted."""
    if field[3] == "_":
        return len(field[4].encode("utf-8")) + 1
    return 2 + sum(2 + len(text.encode("utf-8")) for text in field[4::2]) + 1


def within_iso(records):
    """The records as ISO 2709 holds them: fields of more than 9999 bytes and records of more
    than 99999 left out."""
    held = []
    for fields in records:
        kept = [f for f in fields if iso_bytes(f) <= 9999]
        if 24 + 13 * len(kept) + 1 + sum(iso_bytes(f) for f in kept) - len(kept) + len(kept) + 1 <= 99999:
            held.append(kept)
    return held


def expected_records(path):
    """The MARC record each exported record must be, from jsonl --subfields."""
    records = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            record = json.loads(line)
            if record["status"] not in ("active", "deleted"):
                continue
            fields = []
            for tag, leading, subfields in record["fields"]:
                text = leading + "".join("^" + c + t for c, t in subfields)
                if tag < 0 or tag > 999 or any(ch in text for ch in "\x1d\x1e\x1f"):
                    continue
                if tag < 10:
                    fields.append([f"{tag:03d}", " ", " ", "_", text])
                    continue
                if text == "":
                    continue
                indicators = "  "
                parts = []
                if subfields and len(leading) == 2 and INDICATOR.match(leading):
                    indicators = leading.replace("#", " ")
                elif leading or not subfields:
                    parts += ["a", leading]
                for code, sub in subfields:
                    parts += [code.lower(), sub]
                fields.append([f"{tag:03d}", indicators[0], indicators[1]] + parts)
            records.append(fields)
    return records


def catmandu(path, kind):
    done = subprocess.run(["catmandu", "convert", "MARC", "--type", kind, "to", "JSON", "--line_delimited", "1"],
                          stdin=open(path, "rb"), capture_output=True)
    if done.returncode != 0 or done.stderr.strip():
        return None, f"catmandu {kind}: exit {done.returncode}: {done.stderr.decode(errors='replace')[:300]}"
    records = []
    for line in done.stdout.decode("utf-8").splitlines():
        record = json.loads(line)["record"]
        leader = [f for f in record if f[0] == "LDR"]
        records.append(([f for f in record if f[0] != "LDR"], leader[0][4] if leader else None))
    return records, None


def lengthless(leader):
    """The leader without the two lengths, which only ISO 2709 fills."""
    return None if leader is None else leader[5:12] + leader[17:]


def compare(name, got, want, problems):
    if len(got) != len(want):
        problems.append(f"{name}: {len(got)} records for {len(want)}")
        return
    for n, (fields, expected) in enumerate(zip(got, want)):
        if fields != expected:
            for k, (a, b) in enumerate(zip(fields + [None] * len(expected), expected + [None] * len(fields))):
                if a != b:
                    problems.append(f"{name}: record {n + 1} field {k + 1}: {str(a)[:150]} for {str(b)[:150]}")
                    break
            if len(problems) > 5:
                return


def yaz(args, path):
    done = subprocess.run(["yaz-marcdump"] + args + [path], capture_output=True)
    return done.returncode, done.stdout, done.stderr.decode(errors="replace")


def main():
    folder = sys.argv[1]
    mrc, xml, mij = (os.path.join(folder, f) for f in ("out.mrc", "out.xml", "out.mij"))
    problems = []
    want = expected_records(os.path.join(folder, "out.jsonl"))
    want_iso = within_iso(want)

    # yaz-marcdump: no warning on the ISO 2709 or the MARCXML, and both say the same.
    code, iso_lines, warned = yaz(["-o", "line"], mrc)
    if code != 0 or warned:
        problems.append(f"yaz-marcdump marc21: exit {code}: {warned[:300]}")
    code, xml_lines, warned = yaz(["-i", "marcxml", "-o", "line"], xml)
    if code != 0 or warned:
        problems.append(f"yaz-marcdump marcxml: exit {code}: {warned[:300]}")
    # yaz shows each record's leader as its first line: the lengths differ by design.
    strip = re.compile(rb"^\d{5}(.{7})\d{5}", re.M)
    if want_iso == want and strip.sub(rb"\1", iso_lines) != strip.sub(rb"\1", xml_lines):
        problems.append("yaz-marcdump reads marcxml otherwise than marc21")
    try:
        root = ElementTree.parse(xml).getroot()
        if root.tag != "{http://www.loc.gov/MARC21/slim}collection":
            problems.append(f"marcxml: the root is {root.tag}")
    except ElementTree.ParseError as error:
        problems.append(f"marcxml is not well-formed: {error}")

    # Catmandu: every field, with the subfields --subfields gives; XML and MiJ the same.
    iso, problem = catmandu(mrc, "ISO")
    if problem:
        problems.append(problem)
    else:
        compare("marc21", [fields for fields, _ in iso], want_iso, problems)
        for kind, path in (("XML", xml), ("MiJ", mij)):
            other, problem = catmandu(path, kind)
            if problem:
                problems.append(problem)
                continue
            compare(kind, [fields for fields, _ in other], want, problems)
            if want_iso == want and [lengthless(l) for _, l in other] != [lengthless(l) for _, l in iso]:
                problems.append(f"{kind}: the leaders differ from marc21's")

    # MARC::Lint: no structural warning; content warnings are the data's own, counted.
    done = subprocess.run(["perl", "-e", LINT, mrc], capture_output=True)
    content = 0
    if done.returncode != 0:
        problems.append(f"MARC::Lint: exit {done.returncode}: {done.stderr.decode(errors='replace')[:300]}")
    for line in done.stdout.decode("utf-8", errors="replace").splitlines():
        kind, _, text = line.partition("\t")
        if kind == "decode" or (kind == "lint" and STRUCTURAL.search(text)):
            problems.append(f"MARC::Lint: {text}")
        elif kind == "record" and text != "0":
            content += 1
    if done.stderr.strip():
        problems.append(f"MARC::Lint said: {done.stderr.decode(errors='replace')[:300]}")

    if problems:
        print("\n".join(problems[:10]))
    else:
        print(f"ok {len(want_iso)} {sum(len(f) for f in want_iso)} {content}")


if __name__ == "__main__":
    main()
