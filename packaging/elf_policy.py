#!/usr/bin/env python3
"""elf_policy.py --machine M FILE...: checks that programs fit the manylinux2014 policy their wheel's tag names.

A FILE is a program or a wheel (its glimr/bin/ programs are checked). Read from each ELF file: the machine, the
interpreter and the dynamic section (program headers), the needed libraries and the symbol versions they are
asked for (.gnu.version_r through DT_VERNEED), the least Linux version that its C library asks for (the GNU ABI
note), and, where the symbol table is still there, whether it calls the name service (NSS: host, user and group
look-ups), which a static program cannot do the same way on every system. A static program needs no library,
so it fits any glibc; the kernel it asks for must be no later than the policy's oldest (CentOS 7: 3.10).
Prints one line per program and exits 1 when any does not fit.
"""
import argparse
import struct
import sys
import zipfile

MACHINES = {"x86_64": 62, "aarch64": 183}
# manylinux2014 (PEP 599): the libraries a program may need, the newest symbol versions it may ask of them,
# and the kernel of its oldest system.
ALLOWED_LIBRARIES = {"libgcc_s.so.1", "libstdc++.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libc.so.6",
                     "libnsl.so.1", "libutil.so.1", "libpthread.so.0", "libresolv.so.2", "ld-linux-x86-64.so.2",
                     "ld-linux-aarch64.so.1"}
NEWEST_VERSIONS = {"GLIBC": (2, 17), "CXXABI": (1, 3, 7), "GLIBCXX": (3, 4, 19), "GCC": (4, 8, 0)}
OLDEST_KERNEL = (3, 10, 0)
# Name service calls: in a static program they load the system's NSS modules of another glibc, or fail.
NSS_CALLS = {"getaddrinfo", "getnameinfo", "gethostbyname", "gethostbyname2", "gethostbyname_r",
             "gethostbyname2_r", "gethostbyaddr", "gethostbyaddr_r", "getpwnam", "getpwnam_r", "getpwuid",
             "getpwuid_r", "getpwent", "getgrnam", "getgrnam_r", "getgrgid", "getgrgid_r", "getgrent",
             "getgrouplist", "initgroups", "getservbyname", "getservbyport", "getprotobyname", "getspnam",
             "getlogin", "getlogin_r"}

PT_LOAD, PT_DYNAMIC, PT_INTERP, PT_NOTE = 1, 2, 3, 4
DT_NEEDED, DT_STRTAB, DT_STRSZ, DT_VERNEED, DT_VERNEEDNUM = 1, 5, 10, 0x6ffffffe, 0x6fffffff
SHT_SYMTAB = 2
SHN_UNDEF = 0


class ElfError(Exception):
    pass


class Elf:
    """The parts of a 64-bit little-endian ELF file that the policy is about."""

    def __init__(self, data):
        if data[:4] != b"\x7fELF":
            raise ElfError("not an ELF file")
        if data[4] != 2 or data[5] != 1:
            raise ElfError("not a 64-bit little-endian ELF file")
        self.data = data
        (self.type, self.machine, _, _, phoff, shoff, _, _, phentsize, phnum, shentsize, shnum,
         self.shstrndx) = struct.unpack_from("<HHIQQQIHHHHHH", data, 16)
        self.segments = [struct.unpack_from("<IIQQQQQQ", data, phoff + i * phentsize) for i in range(phnum)]
        self.sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]

    def segment(self, kind):
        return [s for s in self.segments if s[0] == kind]

    def offset(self, address):
        for kind, _, offset, vaddr, _, filesz, _, _ in self.segment(PT_LOAD):
            if vaddr <= address < vaddr + filesz:
                return offset + address - vaddr
        raise ElfError("address %#x is in no loaded segment" % address)

    def string(self, offset):
        end = self.data.index(b"\0", offset)
        return self.data[offset:end].decode("utf-8", "replace")

    def interpreter(self):
        found = self.segment(PT_INTERP)
        return self.string(found[0][2]) if found else None

    def dynamic(self):
        """{tag: [values]} of the dynamic section, or None without one."""
        found = self.segment(PT_DYNAMIC)
        if not found:
            return None
        entries = {}
        offset, size = found[0][2], found[0][5]
        for at in range(offset, offset + size, 16):
            tag, value = struct.unpack_from("<qQ", self.data, at)
            if tag == 0:
                break
            entries.setdefault(tag, []).append(value)
        return entries

    def needed_and_versions(self):
        """The needed libraries and {library: [version names]} asked of them (.gnu.version_r)."""
        dynamic = self.dynamic()
        if dynamic is None:
            return [], {}
        if DT_STRTAB not in dynamic:
            return [], {}
        strtab = self.offset(dynamic[DT_STRTAB][0])
        needed = [self.string(strtab + n) for n in dynamic.get(DT_NEEDED, [])]
        versions = {}
        if DT_VERNEED in dynamic:
            at = self.offset(dynamic[DT_VERNEED][0])
            for _ in range(dynamic.get(DT_VERNEEDNUM, [0])[0]):
                _, count, file_name, aux, next_entry = struct.unpack_from("<HHIII", self.data, at)
                names = versions.setdefault(self.string(strtab + file_name), [])
                aux_at = at + aux
                for _ in range(count):
                    _, _, _, name, next_aux = struct.unpack_from("<IHHII", self.data, aux_at)
                    names.append(self.string(strtab + name))
                    aux_at += next_aux
                at += next_entry
                if not next_entry:
                    break
        return needed, versions

    def kernel(self):
        """The least Linux version of the GNU ABI note, or None."""
        for _, _, offset, _, _, size, _, align in self.segment(PT_NOTE):
            at, end = offset, offset + size
            align = max(align, 4)
            while at + 12 <= end:
                namesz, descsz, kind = struct.unpack_from("<III", self.data, at)
                name = self.data[at + 12:at + 12 + namesz]
                desc_at = at + 12 + (namesz + 3) // 4 * 4
                if kind == 1 and name == b"GNU\0" and descsz >= 16:
                    os_id, major, minor, sub = struct.unpack_from("<IIII", self.data, desc_at)
                    if os_id == 0:
                        return (major, minor, sub)
                at = desc_at + (descsz + align - 1) // align * align
        return None

    def symbols(self):
        """The names in the symbol table, or None where it was stripped."""
        tables = [s for s in self.sections if s[1] == SHT_SYMTAB]
        if not tables:
            return None
        names = set()
        for _, _, _, _, offset, size, link, _, _, entsize in tables:
            strtab = self.sections[link][4]
            for at in range(offset, offset + size, entsize or 24):
                name, _, _, _, _, _ = struct.unpack_from("<IBBHQQ", self.data, at)
                if name:
                    names.add(self.string(strtab + name))
        return names


def version_tuple(text):
    return tuple(int(part) for part in text.split("."))


def check(name, data, machine):
    """(line, fits) for one program."""
    problems = []
    try:
        elf = Elf(data)
    except (ElfError, struct.error) as error:
        return "%s: refused: %s" % (name, error), False
    if elf.machine != MACHINES[machine]:
        problems.append("machine %d, not %s" % (elf.machine, machine))
    interpreter = elf.interpreter()
    dynamic = elf.dynamic()
    needed, versions = elf.needed_and_versions()
    if interpreter is None and dynamic is None:
        linking = "static (no interpreter, no dynamic section)"
    elif interpreter is None:
        linking = "static-pie (dynamic section, no interpreter)"
    else:
        linking = "dynamic (interpreter %s)" % interpreter
    for library in needed:
        if library not in ALLOWED_LIBRARIES:
            problems.append("needs %s" % library)
    asked = []
    for library, names in sorted(versions.items()):
        for version in names:
            asked.append("%s %s" % (library, version))
            prefix, _, number = version.partition("_")
            if prefix in NEWEST_VERSIONS and number and version_tuple(number) > NEWEST_VERSIONS[prefix]:
                problems.append("asks %s of %s" % (version, library))
    kernel = elf.kernel()
    if kernel and kernel > OLDEST_KERNEL:
        problems.append("asks Linux %s" % ".".join(map(str, kernel)))
    symbols = elf.symbols()
    if symbols is None:
        nss = "not checked (symbol table stripped)"
    else:
        calls = sorted(NSS_CALLS & symbols)
        nss = ", ".join(calls) if calls else "none"
        if calls and interpreter is None:
            problems.append("calls the name service (%s)" % ", ".join(calls))
    line = "%s (%s): %s; needed libraries: %s; symbol versions: %s; kernel: %s; name service calls: %s" % (
        name, machine, linking, ", ".join(needed) or "none", ", ".join(asked) or "none",
        "Linux %s or later" % ".".join(map(str, kernel)) if kernel else "no note", nss)
    if problems:
        return line + "\n  refused: " + "; ".join(problems), False
    return line + "\n  fits manylinux2014 (glibc 2.17, Linux 3.10)", True


def programs(path):
    """(name, bytes) of a program, or of every program a wheel carries in glimr/bin/."""
    if path.endswith(".whl"):
        with zipfile.ZipFile(path) as wheel:
            members = [m for m in wheel.namelist() if m.startswith("glimr/bin/")]
            if not members:
                raise SystemExit("%s: carries no program" % path)
            return [("%s!%s" % (path.rsplit("/", 1)[-1], m), wheel.read(m)) for m in members]
    with open(path, "rb") as source:
        return [(path, source.read())]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--machine", choices=sorted(MACHINES), required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    fits = True
    for path in args.files:
        for name, data in programs(path):
            line, ok = check(name, data, args.machine)
            print(line)
            fits = fits and ok
    sys.exit(0 if fits else 1)


if __name__ == "__main__":
    main()
