#!/usr/bin/env python3
"""Writes a program's manual page from its own --help, so that the page says what the program says.

    manpage.py --program PATH --name NAME --summary TEXT --version TEXT [--see-also A,B] --out FILE.1.gz
    manpage.py --gzip FILE --out FILE.gz       a page (or any document) written by hand, compressed alike

The help is read as: a "Usage:" line (the synopsis), the lines up to the first item or "Options:"
(the description), the items (lines indented by two blanks: the option or argument, two or more
blanks, its text; deeper indented lines continue the text), and every paragraph after the items
(the details). A help text that does not have this shape is refused, so that a changed layout is
noticed at build time instead of giving a page with a part missing.
"""
import argparse
import gzip
import os
import re
import subprocess
import sys


def roff_text(text):
    """Running text: backslashes escaped, and no line may start with a control character."""
    text = text.replace("\\", "\\e")
    return "\n".join(("\\&" + line) if line[:1] in (".", "'") else line for line in text.split("\n"))


def roff_option(option):
    """An option or argument: minus signs are minus signs, not hyphens."""
    return roff_text(option).replace("-", "\\-")


def parse(help_text, name):
    lines = help_text.rstrip("\n").split("\n")
    usage_at = next((i for i, l in enumerate(lines) if re.match(r"^[Uu]sage: ", l)), None)
    if usage_at is None:
        raise ValueError("no 'Usage:' line")
    words = lines[usage_at].split(None, 2)
    synopsis = words[2] if len(words) > 2 else ""
    i = usage_at + 1

    description = []
    while i < len(lines) and not lines[i].startswith("  ") and lines[i].strip() != "Options:":
        description.append(lines[i])
        i += 1
    if i < len(lines) and lines[i].strip() == "Options:":
        i += 1

    items = []
    while i < len(lines) and lines[i].strip():
        line = lines[i]
        m = re.match(r"^  (\S(?:\S| (?! ))*)(?: {2,}(.*))?$", line)
        if m and not line.startswith("   "):
            items.append([m.group(1), m.group(2) or ""])
        elif line.startswith("   ") and items:
            items[-1][1] += " " + line.strip()
        else:
            raise ValueError(f"help line not understood: {line!r}")
        i += 1
    if not items:
        raise ValueError("no options or arguments listed")

    details = lines[i:]
    return synopsis, description, items, details


def paragraphs(lines):
    out, current = [], []
    for line in lines:
        if line.strip():
            current.append(line.strip())
        elif current:
            out.append(" ".join(current))
            current = []
    if current:
        out.append(" ".join(current))
    return out


def page(name, summary, version, synopsis, description, items, details, see_also):
    out = [f'.TH {name.upper()} 1 "" "Glimr {version}" "User Commands"',
           ".SH NAME", f"{roff_option(name)} \\- {roff_text(summary)}",
           ".SH SYNOPSIS", f".B {roff_option(name)}", roff_option(synopsis),
           ".SH DESCRIPTION"]
    for i, p in enumerate(paragraphs(description)):
        if i:
            out.append(".PP")
        out.append(roff_text(p))
    out.append(".SH OPTIONS")
    for option, text in items:
        out += [".TP", f".B {roff_option(option)}", roff_text(text.strip())]
    more = paragraphs(details)
    if more:
        out.append(".SH DETAILS")
        for i, p in enumerate(more):
            if i:
                out.append(".PP")
            out.append(roff_text(p))
    if see_also:
        out.append(".SH SEE ALSO")
        out.append(",\n".join(f".BR {roff_option(s)} (1)" for s in see_also))
    return "\n".join(out) + "\n"


def write_gzip(path, data):
    with open(path, "wb") as f:
        # mtime 0 and no file name: the same text gives the same bytes.
        with gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=0, compresslevel=9) as z:
            z.write(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--gzip")
    ap.add_argument("--program")
    ap.add_argument("--emulator", help="runs the program (a cross build's programs under qemu)")
    ap.add_argument("--name")
    ap.add_argument("--summary")
    ap.add_argument("--version")
    ap.add_argument("--see-also", default="")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    if args.gzip:
        with open(args.gzip, "rb") as f:
            write_gzip(args.out, f.read())
        return
    if not (args.program and args.name and args.summary and args.version):
        ap.error("--program, --name, --summary and --version are needed")

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    command = [args.emulator, args.program] if args.emulator else [args.program]
    run = subprocess.run(command + ["--help"], capture_output=True, text=True, env=env, timeout=60)
    if run.returncode != 0:
        sys.exit(f"manpage.py: {args.name} --help ended with status {run.returncode}: {run.stderr.strip()}")
    try:
        synopsis, description, items, details = parse(run.stdout, args.name)
    except ValueError as e:
        sys.exit(f"manpage.py: {args.name} --help: {e} (cmake/manpage.py says which shape it reads)")
    see_also = [s for s in args.see_also.split(",") if s and s != args.name]
    text = page(args.name, args.summary, args.version, synopsis, description, items, details, see_also)
    write_gzip(args.out, text.encode())


if __name__ == "__main__":
    main()
