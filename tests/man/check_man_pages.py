#!/usr/bin/env python3
"""Each installed program's manual page says what its --help says: every option the help names is in
the page, the page has its sections, and groff reads it without a warning.

    check_man_pages.py PROGRAM PAGE.1.gz [PROGRAM PAGE.1.gz ...]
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
    source = gzip.open(page, "rt").read()
    plain = source.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS"):
        if f".SH {section}\n" not in source:
            problems.append(f"no {section} section")
    missing = sorted(o for o in options_of(help_text) if not re.search(r"(?<![\w-])" + re.escape(o) + r"(?![\w-])", plain))
    if missing:
        problems.append("options in --help but not in the page: " + ", ".join(missing))
    groff = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=source, capture_output=True, text=True)
    if groff.returncode != 0 or groff.stderr.strip():
        problems.append("groff: " + groff.stderr.strip())
    return problems


def main():
    args = sys.argv[1:]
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
