#!/usr/bin/env python3
"""check_wheel.py WHEEL WORK TEST_FILE: the wheel installs into a fresh virtual environment with no package index,
and a test file using the glimr_display fixture passes on the program the wheel carries, with no glimr-replay
named or on PATH. Shared with check_sdist.py: the environment and the run of the test file.
"""
import os
import shutil
import subprocess
import sys


def run(command, **options):
    print('+', ' '.join(command), flush=True)
    subprocess.run(command, check=True, timeout=600, **options)


def fresh_venv(work):
    """A new virtual environment in WORK/venv (pytest comes from the system's site packages); its python."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    venv = os.path.join(work, 'venv')
    run([sys.executable, '-m', 'venv', '--system-site-packages', venv])
    return venv, os.path.join(venv, 'bin', 'python')


def offline_environment(venv, work):
    """No index, no program named, PATH without this build's programs, nothing written beside the sources."""
    environment = {key: value for key, value in os.environ.items()
                   if key not in ('GLIMR_REPLAY', 'PYTHONPATH', 'PYTEST_DISABLE_PLUGIN_AUTOLOAD')}
    environment.update(PIP_NO_INDEX='1', PIP_DISABLE_PIP_VERSION_CHECK='1', PYTHONDONTWRITEBYTECODE='1',
                       PATH=os.path.join(venv, 'bin') + ':/usr/bin:/bin', TMPDIR=os.path.join(work, 'tmp'),
                       GLIMR_EXPECT_PREFIX=venv)
    os.makedirs(environment['TMPDIR'], exist_ok=True)
    return environment


def run_test_file(python, test_file, work, environment):
    tests = os.path.join(work, 'tests')
    os.makedirs(tests, exist_ok=True)
    shutil.copy(test_file, tests)
    run([python, '-m', 'pytest', '-q', '-p', 'no:cacheprovider', '--basetemp', os.path.join(work, 'pytest'), tests],
        env=environment, cwd=work)


def main():
    wheel, work, test_file = (os.path.abspath(a) for a in sys.argv[1:])
    venv, python = fresh_venv(work)
    environment = offline_environment(venv, work)
    run([python, '-m', 'pip', 'install', '--quiet', '--no-index', wheel], env=environment, cwd=work)
    run_test_file(python, test_file, work, environment)
    print('%s: installed without an index; the fixture runs the program it carries' % os.path.basename(wheel))


if __name__ == '__main__':
    main()
