#!/usr/bin/env python3
"""Checks a Debian machine-readable copyright file (format 1.0):
   check_copyright.py FILE [LICENSE=DEBIAN_COPYRIGHT_FILE ...]
Every paragraph is well formed, every Files paragraph has a Copyright and a License, every
licence it names has its text (in the paragraph or a standalone License paragraph), and "*" (our
own code) is covered. Each LICENSE=FILE pair also requires that licence's text to be the same,
but for white space, as in the named copyright file (where Debian keeps the library's own)."""
import re
import sys

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def paragraphs(text):
    """The paragraphs as lists of (field, value) pairs; a value keeps its continuation lines."""
    result = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields = []
        for line in block.split("\n"):
            if line.startswith("#") or not line.strip():
                continue
            if line.startswith((" ", "\t")):
                if not fields:
                    raise ValueError(f"continuation line before any field: {line!r}")
                name, value = fields[-1]
                fields[-1] = (name, value + "\n" + line)
            else:
                m = re.match(r"([A-Za-z][A-Za-z0-9-]*):(.*)$", line)
                if not m:
                    raise ValueError(f"not a field: {line!r}")
                fields.append((m.group(1), m.group(2).strip()))
        names = [n.lower() for n, _ in fields]
        if len(names) != len(set(names)):
            raise ValueError(f"a field given twice in: {block.splitlines()[0]!r}")
        result.append(dict((n.lower(), v) for n, v in fields))
    return result


def body(value):
    """A License field's text below its first line, white space normalised, "." lines as blank."""
    lines = value.split("\n")[1:]
    return " ".join(" ".join("" if l.strip() == "." else l.split()) for l in lines).split()


def standalone(paras, name):
    for p in paras:
        if "files" not in p and "license" in p and p["license"].split("\n")[0].strip() == name:
            return p["license"]
    return None


def check(path, wanted):
    errors = []
    try:
        paras = paragraphs(open(path, encoding="utf-8").read())
    except (OSError, UnicodeDecodeError, ValueError) as e:
        return [f"{path}: {e}"]
    header, rest = paras[0], paras[1:]
    if header.get("format") != FORMAT:
        errors.append(f"the header's Format is not {FORMAT}")
    files = [p for p in rest if "files" in p]
    if not any("*" in p["files"].split() for p in files):
        errors.append("no Files paragraph covers * (our own code)")
    for p in files:
        first = p["files"].split()[0] if p["files"].split() else "(empty)"
        if not p.get("copyright"):
            errors.append(f"Files: {first}: no Copyright")
        if not p.get("license"):
            errors.append(f"Files: {first}: no License")
            continue
        expr = p["license"].split("\n")[0]
        has_text = len(p["license"].split("\n")) > 1
        for name in re.split(r"\s+(?:or|and|and/or)\s+|,\s*", expr.strip()):
            name = re.sub(r"\s+with\s+.*$", "", name)
            if not has_text and not body(standalone(rest, name) or ""):
                errors.append(f"Files: {first}: the licence {name} has no text")
    for name, source in wanted:
        ours = body(standalone(rest, name) or "")
        try:
            theirs = body(standalone(paragraphs(open(source, encoding="utf-8").read())[1:], name) or "")
        except (OSError, ValueError) as e:
            errors.append(f"{source}: {e}")
            continue
        if not theirs:
            errors.append(f"{source} has no licence {name}")
        elif ours != theirs:
            errors.append(f"the text of {name} differs from the one in {source}")
    return errors


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    wanted = [tuple(a.split("=", 1)) for a in sys.argv[2:]]
    errors = check(sys.argv[1], wanted)
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
