#!/usr/bin/env python3
"""check_sdist.py SDIST WORK TEST_FILE: pip installs the sdist with no package index, building glimr-replay with
CMake into a wheel for this machine (tag linux_ARCH), and the test file's fixture runs that program.
"""
import glob
import os
import platform
import sys

from check_wheel import fresh_venv, offline_environment, run, run_test_file


def main():
    sdist, work, test_file = (os.path.abspath(a) for a in sys.argv[1:])
    venv, python = fresh_venv(work)
    environment = offline_environment(venv, work)
    run([python, '-m', 'pip', 'install', '--quiet', '--no-index', sdist], env=environment, cwd=work)
    wheel_files = glob.glob(os.path.join(venv, 'lib', 'python3*', 'site-packages', 'glimr-*.dist-info', 'WHEEL'))
    with open(wheel_files[0], encoding='utf-8') as f:
        tags = [line.split(': ', 1)[1].strip() for line in f if line.startswith('Tag: ')]
    if tags != ['py3-none-linux_' + platform.machine()]:
        sys.exit('the wheel built from the sdist is tagged %s' % tags)
    run_test_file(python, test_file, work, environment)
    print('%s: built glimr-replay with CMake and installed it without an index' % os.path.basename(sdist))


if __name__ == '__main__':
    main()
