#!/usr/bin/env python3
"""Each installed program's manual page says what its --help says: every option the help names is in
the page, the page has its sections, and groff reads it without a warning.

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


def options_of(help_text):
    return set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", help_text))


def check(program, page):
    problems = []
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, env=env,
                               timeout=60, check=True).stdout
    source = read_page(page)
    plain = source.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS"):
        if f".SH {section}\n" not in source:
            problems.append(f"no {section} section")
    missing = sorted(o for o in options_of(help_text) if not re.search(r"(?<![\w-])" + re.escape(o) + r"(?![\w-])", plain))
    if missing:
        problems.append("options in --help but not in the page: " + ", ".join(missing))
    problems += groff_problems(source)
    return problems


def groff_problems(source):
    groff = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=source, capture_output=True, text=True)
    return ["groff: " + groff.stderr.strip()] if groff.returncode != 0 or groff.stderr.strip() else []


def read_page(page):
    return (gzip.open(page, "rt") if page.endswith(".gz") else open(page)).read()


def help_lines(tool, page):
    printed = subprocess.run([tool], capture_output=True, text=True, timeout=60).stdout
    plain = read_page(page).replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")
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
