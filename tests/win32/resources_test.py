"""glimrw.exe carries its version resource and its icon: the version texts of the generated version
header, and one 32 x 32 icon in 16 colours. Read from the file itself; no Wine needed.

usage: resources_test.py GLIMRW_EXE VERSION_HEADER
"""
import re
import struct
import sys


def pe_resources(data):
    """The resource section's bytes and its virtual address."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise SystemExit("FAIL: not a PE file")
    sections, opt_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + opt_size
    for i in range(sections):
        name, vsize, vaddr, rsize, raddr = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            return data[raddr:raddr + rsize], vaddr
    raise SystemExit("FAIL: no resource section")


def entries(rsrc, offset):
    named, ids = struct.unpack_from("<HH", rsrc, offset + 12)
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", rsrc, offset + 16 + 8 * i)
        yield name, target


def leaves(rsrc, vaddr, type_id):
    """The data of every resource of the type (all names, all languages)."""
    for name, target in entries(rsrc, 0):
        if name != type_id:
            continue
        for _, by_name in entries(rsrc, target & 0x7FFFFFFF):
            for _, leaf in entries(rsrc, by_name & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", rsrc, leaf)
                yield rsrc[rva - vaddr:rva - vaddr + size]


def main():
    exe, header = sys.argv[1:3]
    data = open(exe, "rb").read()
    macros = dict(re.findall(r'^#define (\w+) "(.*)"$', open(header).read(), re.M))
    rsrc, vaddr = pe_resources(data)
    problems = []
    versions = list(leaves(rsrc, vaddr, 16))  # RT_VERSION
    if len(versions) != 1:
        problems.append("%d version resources" % len(versions))
    else:
        text = versions[0].decode("utf-16-le", "replace")
        want = {"FileDescription": macros["GLIMR_FILE_DESCRIPTION"], "FileVersion": macros["GLIMR_VERSION"],
                "ProductVersion": macros["GLIMR_VERSION"], "ProductName": macros["GLIMR_PRODUCT_NAME"],
                "InternalName": macros["GLIMR_PRODUCT"], "OriginalFilename": "glimrw.exe"}
        for key, value in want.items():
            m = re.search(key + r"\0+([^\0]*)\0", text)
            if not m or m.group(1) != value:
                problems.append("%s is %r, expected %r" % (key, m.group(1) if m else None, value))
        words = [int(w) for w in macros["GLIMR_VERSION"].split(".")]
        fixed = versions[0].find(struct.pack("<I", 0xFEEF04BD))
        ms, ls = struct.unpack_from("<II", versions[0], fixed + 8) if fixed >= 0 else (0, 0)
        if [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF] != words:
            problems.append("file version words %s, expected %s" % ([ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF], words))
    groups = list(leaves(rsrc, vaddr, 14))  # RT_GROUP_ICON
    if len(groups) != 1:
        problems.append("%d icon groups" % len(groups))
    else:
        count = struct.unpack_from("<H", groups[0], 4)[0]
        icons = [struct.unpack_from("<BBBBHH", groups[0], 6 + 14 * i) for i in range(count)]
        if [(w, h, colours, bpp) for w, h, colours, _, _, bpp in icons] != [(32, 32, 16, 4)]:
            problems.append("icons %s, expected one 32 x 32 in 16 colours" % icons)
    if problems:
        print("FAIL: " + "; ".join(problems))
        return 1
    print("PASS: version resource and the 32 x 32, 16-colour icon")
    return 0


if __name__ == "__main__":
    sys.exit(main())
