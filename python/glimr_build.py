"""The package's build backend (PEP 517), standard library only, so that pip needs no package index to build it.

From the source tree (`pip install ./python`; `-e` for an editable install) it makes the pure package: the display program is then the one
named by program= or $GLIMR_REPLAY, or glimr-replay on PATH. From the sdist, whose src/ holds the C++ sources,
it builds glimr-replay with CMake first and bundles it: the wheel for a machine that no prebuilt wheel fits.
The build's own targets (python_wheel) run it as a program to bundle the static glimr-replay they built:

    python3 glimr_build.py wheel --out DIR [--program FILE ...] [--tag PLATFORM_TAG]
    python3 glimr_build.py sdist --out DIR

Nothing is written beside the sources: every file goes into the folder pip (or --out) names.
"""
import base64
import hashlib
import io
import os
import re
import shutil
import stat
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = "glimr"
# The programs a wheel carries, in the package's own folder (display.py looks there).
BUNDLED = ("glimr-replay", "glimr-replay-vga")
# What the sdist's C++ tree leaves out: the tests, builds, the repository (python/ stays: the build installs it).
SDIST_LEFT_OUT = {"tests", "build", ".git", ".ci", "node_modules", "__pycache__"}
# Fixed times for the archives' entries, so that the same sources give the same bytes.
EPOCH = int(os.environ.get("SOURCE_DATE_EPOCH", "1577836800"))


def _project_root():
    """The C++ tree: src/ in an sdist, the folder above in the source tree."""
    for candidate in (os.path.join(HERE, "src"), os.path.dirname(HERE)):
        if os.path.isfile(os.path.join(candidate, "CMakeLists.txt")):
            return candidate
    raise RuntimeError("no CMakeLists.txt beside or above %s: the version is read from it" % HERE)


def _version():
    with open(os.path.join(_project_root(), "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(r"project\(\w+ VERSION ([0-9.]+)", cmake.read()).group(1)


def _pyproject():
    """The [project] table of pyproject.toml (tomllib where Python has it, else the plain subset used here)."""
    path = os.path.join(HERE, "pyproject.toml")
    try:
        import tomllib
    except ImportError:
        return _read_simple_toml(path)
    with open(path, "rb") as source:
        return tomllib.load(source)


def _read_simple_toml(path):
    """Tables, strings, one-line lists of strings and inline tables of strings: what pyproject.toml uses."""
    data, table = {}, None
    value = r'"((?:[^"\\]|\\.)*)"'
    with open(path, encoding="utf-8") as source:
        for line in source:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            header = re.fullmatch(r"\[([\w.\-\"]+)\]", line)
            if header:
                table = data
                for part in re.findall(r'"[^"]*"|[\w\-]+', header.group(1)):
                    table = table.setdefault(part.strip('"'), {})
                continue
            key, _, text = (part.strip() for part in line.partition("="))
            key = key.strip('"')
            if text.startswith("["):
                table[key] = re.findall(value, text)
            elif text.startswith("{"):
                table[key] = dict(re.findall(r"([\w\-]+)\s*=\s*" + value, text))
            else:
                table[key] = re.fullmatch(value, text).group(1)
    return data


def _metadata(version):
    project = _pyproject()["project"]
    lines = ["Metadata-Version: 2.1", "Name: " + NAME, "Version: " + version,
             "Summary: " + project["description"], "Requires-Python: " + project["requires-python"],
             "License: " + project["license"]["text"]]
    lines += ["Classifier: " + c for c in project.get("classifiers", [])]
    lines.append("Description-Content-Type: text/markdown")
    with open(os.path.join(HERE, project["readme"]), encoding="utf-8") as readme:
        return "\n".join(lines) + "\n\n" + readme.read()


def _entry_points():
    groups = _pyproject()["project"].get("entry-points", {})
    text = ""
    for group, entries in groups.items():
        text += "[%s]\n" % group + "".join("%s = %s\n" % item for item in entries.items()) + "\n"
    return text


def _package_files():
    """(path in the archive, file) for every file of the package, __pycache__ left out."""
    files = []
    package = os.path.join(HERE, NAME)
    for folder, dirs, names in os.walk(package):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in sorted(names):
            if not name.endswith((".pyc", ".pyo")):
                full = os.path.join(folder, name)
                files.append((os.path.relpath(full, HERE).replace(os.sep, "/"), full))
    return files


class _Wheel:
    """A wheel archive: entries with fixed times, RECORD written last."""

    def __init__(self, path):
        self.zip = zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED)
        self.record = []

    def add(self, name, data, executable=False):
        info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
        info.external_attr = ((0o755 if executable else 0o644) | stat.S_IFREG) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        self.zip.writestr(info, data)
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        self.record.append("%s,sha256=%s,%d" % (name, digest, len(data)))

    def close(self, record_name):
        self.record.append(record_name + ",,")
        self.add_plain(record_name, "\n".join(self.record) + "\n")
        self.zip.close()

    def add_plain(self, name, data):
        info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
        info.external_attr = (0o644 | stat.S_IFREG) << 16
        self.zip.writestr(info, data, zipfile.ZIP_DEFLATED)


def make_wheel(out_dir, programs=(), platform_tag=None, editable=False):
    """Writes the wheel into out_dir and returns its file name.

    programs are glimr-replay (and glimr-replay-vga) to bundle; platform_tag is the wheel's platform tag,
    possibly several joined by dots (manylinux_2_17_x86_64.manylinux2014_x86_64); without programs the wheel
    is the pure one (py3-none-any). An editable wheel holds a path file naming this folder instead of the package.
    """
    version = _version()
    if programs and not platform_tag:
        platform_tag = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    platform_tag = platform_tag if programs else "any"
    dist_info = "%s-%s.dist-info" % (NAME, version)
    file_name = "%s-%s-py3-none-%s.whl" % (NAME, version, platform_tag)
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, file_name)
    wheel = _Wheel(path + ".part")
    try:
        if editable:
            wheel.add(NAME + ".pth", (HERE + "\n").encode())
        for name, full in [] if editable else _package_files():
            with open(full, "rb") as source:
                wheel.add(name, source.read())
        for program in programs:
            with open(program, "rb") as source:
                wheel.add("%s/bin/%s" % (NAME, os.path.basename(program)), source.read(), executable=True)
        wheel.add(dist_info + "/METADATA", _metadata(version).encode())
        tags = "".join("Tag: py3-none-%s\n" % tag for tag in platform_tag.split("."))
        wheel.add(dist_info + "/WHEEL", ("Wheel-Version: 1.0\nGenerator: glimr_build\nRoot-Is-Purelib: %s\n%s" %
                                         ("false" if programs else "true", tags)).encode())
        wheel.add(dist_info + "/entry_points.txt", _entry_points().encode())
        wheel.add(dist_info + "/top_level.txt", (NAME + "\n").encode())
        licence = os.path.join(_project_root(), "LICENSE")
        if os.path.isfile(licence):
            with open(licence, "rb") as source:
                wheel.add(dist_info + "/LICENSE", source.read())
        wheel.close(dist_info + "/RECORD")
    except BaseException:
        wheel.zip.close()
        os.unlink(path + ".part")
        raise
    os.replace(path + ".part", path)
    return file_name


def make_sdist(out_dir):
    """Writes glimr-VERSION.tar.gz: this package at its top and the C++ tree it builds glimr-replay from in src/."""
    version = _version()
    top = "%s-%s" % (NAME, version)
    os.makedirs(out_dir, exist_ok=True)
    file_name = top + ".tar.gz"
    path = os.path.join(out_dir, file_name)
    entries = [("pyproject.toml", os.path.join(HERE, "pyproject.toml")),
               ("glimr_build.py", os.path.abspath(__file__)), ("README.md", os.path.join(HERE, "README.md"))]
    entries += _package_files()
    root = _project_root()
    for folder, dirs, names in os.walk(root):
        relative = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs if d not in SDIST_LEFT_OUT and not d.startswith("build")
                         and not (relative == "tools/fuzz" and d.startswith("corpus")))
        for name in sorted(names):
            full = os.path.join(folder, name)
            if name not in SDIST_LEFT_OUT and not name.endswith((".pyc", ".pyo")) and os.path.isfile(full):
                entries.append(("src/" + os.path.relpath(full, root).replace(os.sep, "/"), full))

    def add(archive, name, data=None, full=None, mode=0o644):
        info = tarfile.TarInfo("%s/%s" % (top, name))
        if full is not None:
            with open(full, "rb") as source:
                data = source.read()
            mode = 0o755 if os.stat(full).st_mode & 0o111 else 0o644
        info.size, info.mode, info.mtime = len(data), mode, EPOCH
        archive.addfile(info, io.BytesIO(data))

    with open(path + ".part", "wb") as raw:
        with tarfile.open(fileobj=raw, mode="w:gz", format=tarfile.PAX_FORMAT) as archive:
            add(archive, "PKG-INFO", _metadata(version).encode())
            for name, full in entries:
                add(archive, name, full=full)
    os.replace(path + ".part", path)
    return file_name


def _build_program(work):
    """Builds glimr-replay (with glimr-replay-vga) from the sdist's C++ tree with CMake; returns the programs."""
    cmake = shutil.which("cmake")
    if not cmake:
        raise RuntimeError("no prebuilt glimr wheel fits this machine, and building glimr-replay from the sdist "
                           "needs CMake (3.24 or later), a C++20 compiler and zlib's headers (Debian: "
                           "apt-get install cmake g++ zlib1g-dev)")
    build = os.path.join(work, "cmake-build")
    options = ["-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF", "-DGLIMR_WINDOW=OFF", "-DGLIMR_DOS=OFF",
               "-DGLIMR_WIN32=OFF", "-DGLIMR_WEB=OFF", "-DGLIMR_WHEEL=OFF"]
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
    for command in ([cmake, "-S", _project_root(), "-B", build] + options,
                    [cmake, "--build", build, "-j", jobs, "--target"] + list(BUNDLED)):
        subprocess.run(command, check=True, stdout=sys.stderr)
    programs = [os.path.join(build, "tools", "replay", name) for name in BUNDLED]
    return [p for p in programs if os.path.isfile(p)]


# --- PEP 517 hooks ---

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    if os.path.isdir(os.path.join(HERE, "src")):  # an sdist: the program is built here
        with tempfile.TemporaryDirectory() as work:
            return make_wheel(wheel_directory, _build_program(work))
    return make_wheel(wheel_directory)


def get_requires_for_build_editable(config_settings=None):
    return []


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    return make_wheel(wheel_directory, editable=True)


def build_sdist(sdist_directory, config_settings=None):
    return make_sdist(sdist_directory)


def main(argv):
    import argparse
    parser = argparse.ArgumentParser(description="Writes the glimr wheel or sdist.")
    parser.add_argument("kind", choices=["wheel", "sdist"])
    parser.add_argument("--out", required=True)
    parser.add_argument("--program", action="append", default=[], help="a program to bundle (repeatable)")
    parser.add_argument("--tag", help="the platform tag of a wheel that bundles programs")
    args = parser.parse_args(argv)
    if args.kind == "wheel":
        print(os.path.join(args.out, make_wheel(args.out, args.program, args.tag)))
    else:
        print(os.path.join(args.out, make_sdist(args.out)))


if __name__ == "__main__":
    main(sys.argv[1:])
