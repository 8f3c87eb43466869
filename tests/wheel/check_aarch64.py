#!/usr/bin/env python3
"""check_aarch64.py --qemu Q --build DIR --wheel W --deb D --host-replay R --source S --work WORK

The 64-bit ARM build under qemu-user, called directly (no binfmt registration): the programs fit the wheel's
policy; glimr-replay gives the committed dumps of the recorded streams and the same picture as this machine's;
pip takes the wheel for an aarch64 system, and the package's example suite passes with its glimr-replay run under
qemu (the suite itself, Python and the example host, run natively); the arm64 package holds the headless tools,
which run and reach a live display by host name.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time


def run(command, **options):
    print('+', ' '.join(command), flush=True)
    return subprocess.run(command, check=True, timeout=240, **options)


def main():
    parser = argparse.ArgumentParser()
    for name in ('qemu', 'build', 'wheel', 'deb', 'host-replay', 'source', 'work'):
        parser.add_argument('--' + name, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    policy = os.path.join(args.source, 'packaging', 'elf_policy.py')
    replay = os.path.join(args.build, 'tools', 'replay', 'glimr-replay')
    run([sys.executable, policy, '--machine', 'aarch64', replay, replay + '-vga', args.wheel])

    # A wrapper that runs a program under qemu: what GLIMR_REPLAY and the stream checks are given.
    def under_qemu(program, name):
        wrapper = os.path.join(args.work, name)
        with open(wrapper, 'w') as f:
            f.write('#!/bin/sh\nexec %s %s "$@"\n' % (shlex.quote(args.qemu), shlex.quote(program)))
        os.chmod(wrapper, 0o755)
        return wrapper

    arm_replay = under_qemu(replay, 'glimr-replay-qemu')
    version = run([arm_replay, '--version'], capture_output=True, text=True).stdout.strip()
    print(version)
    streams = os.path.join(args.source, 'tests', 'streams')
    started = time.monotonic()
    with open(os.path.join(streams, 'cases.txt')) as cases:
        count = 0
        for line in cases:
            if line.strip():
                name, *options = shlex.split(line)
                run([sys.executable, os.path.join(streams, 'check_stream.py'), arm_replay, streams, name] + options)
                count += 1
    print('%d recorded streams give their committed dumps under qemu in %.1f s' % (count, time.monotonic() - started))
    pictures = []
    for program in (args.host_replay, arm_replay):
        picture = os.path.join(args.work, 'panel-%d.png' % len(pictures))
        run([program, '--size', '20x4', '--png', picture, os.path.join(streams, 'bars_20x4.bin')],
            stdout=subprocess.DEVNULL)
        with open(picture, 'rb') as f:
            pictures.append(f.read())
    if pictures[0] != pictures[1]:
        sys.exit('the aarch64 glimr-replay draws bars_20x4 otherwise than this machine\'s')

    # pip, told the target is an aarch64 system, takes the wheel (its tags) and installs it into a folder.
    target = os.path.join(args.work, 'site')
    run([sys.executable, '-m', 'pip', 'install', '--quiet', '--no-index', '--no-deps', '--only-binary=:all:',
         '--platform', 'manylinux2014_aarch64', '--target', target, args.wheel],
        env=dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK='1', PIP_ROOT_USER_ACTION='ignore'))
    bundled = os.path.join(target, 'glimr', 'bin', 'glimr-replay')
    environment = {key: value for key, value in os.environ.items() if key != 'PYTEST_DISABLE_PLUGIN_AUTOLOAD'}
    environment.update(PYTHONPATH=target, GLIMR_REPLAY=under_qemu(bundled, 'bundled-qemu'),
                       PYTHONDONTWRITEBYTECODE='1')
    examples = os.path.join(args.work, 'examples')
    shutil.copytree(os.path.join(args.source, 'python', 'examples'), examples)
    started = time.monotonic()
    run([sys.executable, '-m', 'pytest', '-q', '-p', 'no:cacheprovider', '--basetemp',
         os.path.join(args.work, 'pytest'), examples], env=environment, cwd=args.work)
    print('the example suite passed with the aarch64 wheel\'s glimr-replay under qemu in %.1f s'
          % (time.monotonic() - started))

    # The arm64 package: its architecture, the headless tools, and those tools running.
    fields = run(['dpkg-deb', '-f', args.deb, 'Package', 'Architecture', 'Depends'], capture_output=True,
                 text=True).stdout
    print(fields.strip())
    if 'Architecture: arm64' not in fields:
        sys.exit('%s is not an arm64 package' % args.deb)
    root = os.path.join(args.work, 'deb')
    run(['dpkg-deb', '-x', args.deb, root])
    tools = {name: under_qemu(os.path.join(root, 'usr', 'bin', name), name + '-qemu')
             for name in ('glimr-replay', 'glimr-replay-vga', 'glimr-play', 'glimr-demo')}
    for name, wrapper in tools.items():
        out = run([wrapper, '--version'], capture_output=True, text=True).stdout
        if not out.startswith(name + ' '):
            sys.exit('%s --version says %r' % (name, out))
    # glimr-demo (static: its host name look-up uses the system's own name service) to a live display.
    with tempfile.TemporaryFile() as listening:
        display = subprocess.Popen([args.host_replay, '--listen', '0', '--for', '60', '--text'],
                                   stdout=subprocess.DEVNULL, stderr=listening)
        try:
            port = None
            deadline = time.monotonic() + 30
            while port is None and time.monotonic() < deadline:
                listening.seek(0)
                first = listening.readline().decode()
                if first.startswith('listening: 127.0.0.1:'):
                    port = first.strip().rsplit(':', 1)[1]
                else:
                    time.sleep(0.05)
            if port is None:
                sys.exit('the display did not say its port')
            run([tools['glimr-demo'], '--fast', 'localhost:' + port])
        finally:
            display.terminate()
            display.wait(timeout=30)
    print('aarch64: programs, wheel and package checked under %s' % args.qemu)


if __name__ == '__main__':
    main()
