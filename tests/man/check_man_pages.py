#!/usr/bin/env python3
"""Each installed program's manual page says what the built program's --help says, word for word and in
its order (the synopsis, the description, every option with its text, the details), the page has its
sections, and groff reads it without a warning.

    check_man_pages.py PROGRAM PAGE.1.gz [PROGRAM PAGE.1.gz ...]

A page written by hand for a program without --help (glimrd) must carry every line the program's help
tool prints:

    check_man_pages.py --help-lines HELP-TOOL PAGE
"""
import gzip
import os
import re
import subprocess
import sys


def unescape(text):
    return text.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")


def help_words(help_text):
    """The words the page is to carry: all of the help but "Usage: PROGRAM" and the "Options:" heading."""
    words = []
    for line in help_text.split("\n"):
        if re.match(r"^[Uu]sage: ", line):
            words += line.split()[2:]
        elif line.strip() != "Options:":
            words += line.split()
    return words


def page_words(source):
    """The words of the page's synopsis (after the name), description, options and details, its macros left
    out: what a reader is told about the program besides its name and its neighbours."""
    words = []
    section = None
    for line in source.split("\n"):
        if line.startswith(".SH "):
            section = line[4:].strip()
            continue
        if section in (None, "NAME", "SEE ALSO") or line in (".TP", ".PP"):
            continue
        if line.startswith(".B "):
            if section == "SYNOPSIS":
                continue  # the program's name
            line = line[3:]
        elif line.startswith("."):
            words.append(line)  # a macro the generator does not write: a difference
            continue
        words += unescape(line).split()
    return words


def first_difference(want, got):
    at = next((i for i, (a, b) in enumerate(zip(want, got)) if a != b), min(len(want), len(got)))
    return (f"from word {at + 1} the help says {' '.join(want[at:at + 8])!r}, "
            f"the page {' '.join(got[at:at + 8])!r}")


def check(program, page):
    problems = []
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, env=env,
                               timeout=60, check=True).stdout
    source = read_page(page)
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS"):
        if f".SH {section}\n" not in source:
            problems.append(f"no {section} section")
    want, got = help_words(help_text), page_words(source)
    if want != got:
        problems.append("the page does not say what " + os.path.basename(program) + " --help says: " +
                        first_difference(want, got))
    problems += groff_problems(source)
    return problems


def groff_problems(source):
    groff = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=source, capture_output=True, text=True)
    return ["groff: " + groff.stderr.strip()] if groff.returncode != 0 or groff.stderr.strip() else []


def read_page(page):
    return (gzip.open(page, "rt") if page.endswith(".gz") else open(page)).read()


def help_lines(tool, page):
    printed = subprocess.run([tool], capture_output=True, text=True, timeout=60).stdout
    plain = unescape(read_page(page))
    page_lines = [l.rstrip() for l in plain.split("\n")]
    missing = [l for l in printed.replace("\r", "").split("\n") if l.strip() and l.rstrip() not in page_lines]
    name = os.path.basename(page)
    for l in missing:
        print(f"{name}: the help line {l!r} is not in the page: mend packaging/{name}.in")
    for p in groff_problems(read_page(page)):
        print(f"{name}: {p}")
        missing.append(p)
    if not printed.strip():
        print(f"{name}: {tool} printed nothing")
        return 1
    if not missing:
        print(f"{name}: ok")
    return 1 if missing else 0


def main():
    args = sys.argv[1:]
    if args[:1] == ["--help-lines"] and len(args) == 3:
        sys.exit(help_lines(args[1], args[2]))
    if not args or len(args) % 2:
        sys.exit(__doc__)
    failed = False
    for program, page in zip(args[0::2], args[1::2]):
        problems = check(program, page)
        name = os.path.basename(page)
        for p in problems:
            print(f"{name}: {p} (the page is made from --help by cmake/manpage.py at build time: "
                  f"rebuild, and if that does not mend it, fix the generator or the help's layout)")
        failed = failed or bool(problems)
        if not problems:
            print(f"{name}: ok")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
