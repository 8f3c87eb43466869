#!/usr/bin/env python3
"""check_install.py SOURCE WORK REPLAY: `pip install ./python` works, offline, into a fresh virtual environment.

The package is installed from a copy of the source tree with no package index and build isolation on (its
backend needs nothing but the standard library; pip builds in place, and nothing may be left beside the
sources), then the example suite runs with the installed package: its fixture found
through the pytest11 entry point alone, not through a path or -p.
"""
import os
import shutil
import subprocess
import sys


def run(command, **options):
    print('+', ' '.join(command), flush=True)
    subprocess.run(command, check=True, timeout=240, **options)


def tree_files(top):
    """The files under top, Python's byte-code caches left out (git ignores them; nothing imports them as a package)."""
    found = set()
    for folder, dirs, names in os.walk(top):
        dirs[:] = [d for d in dirs if d != '__pycache__']
        found.update(os.path.relpath(os.path.join(folder, name), top) for name in names)
    return found


def main():
    source, work, replay = sys.argv[1:]
    shutil.rmtree(work, ignore_errors=True)
    copy = os.path.join(work, 'source')
    shutil.copytree(os.path.join(source, 'python'), os.path.join(copy, 'python'),
                    ignore=shutil.ignore_patterns('__pycache__', 'build', '*.egg-info'))
    shutil.copy(os.path.join(source, 'CMakeLists.txt'), copy)  # the version's owner
    venv = os.path.join(work, 'venv')
    # The system's site packages give the environment pytest and pyserial (Debian's), not glimr.
    run([sys.executable, '-m', 'venv', '--system-site-packages', venv])
    python = os.path.join(venv, 'bin', 'python')
    before = tree_files(copy)
    run([python, '-m', 'pip', 'install', '--quiet', '--no-index', os.path.join(copy, 'python')])
    left = sorted(tree_files(copy) - before)
    if left:
        sys.exit('pip install ./python left %s in the tree' % ', '.join(left))
    environment = dict(os.environ, GLIMR_REPLAY=replay, PYTHONDONTWRITEBYTECODE='1')
    environment.pop('PYTHONPATH', None)
    environment.pop('PYTEST_DISABLE_PLUGIN_AUTOLOAD', None)
    where = subprocess.run([python, '-c', 'import glimr; print(glimr.__file__)'], env=environment, cwd=work,
                           check=True, capture_output=True, text=True, timeout=60).stdout.strip()
    if not where.startswith(venv):
        sys.exit('glimr was imported from %s, not from the environment' % where)
    examples = os.path.join(work, 'examples')
    shutil.copytree(os.path.join(source, 'python', 'examples'), examples)
    run([python, '-m', 'pytest', '-q', '-p', 'no:cacheprovider', '--basetemp', os.path.join(work, 'tmp'),
         examples], env=environment, cwd=work)
    # The README's other command names the plugin as well: it must still load once.
    run([python, '-m', 'pytest', '-q', '-p', 'no:cacheprovider', '-p', 'glimr.pytest_plugin', '--basetemp',
         os.path.join(work, 'tmp'), examples], env=environment, cwd=work)
    print('pip install ./python: installed and its fixture found by pytest')


if __name__ == '__main__':
    main()
