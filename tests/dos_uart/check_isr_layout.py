#!/usr/bin/env python3
"""The shipped interrupt handlers (uart_isr.S as assembled for glimrd.com) follow uart_layout.h: every ring
mask, drain bound, record offset and ring, index and record stride in the object's instructions is the
header's, as the compiler's preprocessor reads it. The host tests run a C++ copy of the handlers; this
reaches the real bytes without DOSBox.

    check_isr_layout.py OBJDUMP OBJECT CXX SOURCE_DIR
"""
import re
import subprocess
import sys

NAMES = ["GLIMR_RX_RING_SIZE", "GLIMR_RX_RING_MASK", "GLIMR_UART_PORT_RECORD", "GLIMR_UART_RECEIVE_BUFFER",
         "GLIMR_UART_LINE_STATUS", "GLIMR_RX_INDEX", "GLIMR_RECEIVE_DRAIN_LIMIT"]
HANDLERS = {"Com1Handler": 0, "Com2Handler": 1}


def layout(cxx, source_dir):
    text = '#include "dos/uart/uart_layout.h"\n' + "\n".join(NAMES) + "\n"
    out = subprocess.run([cxx, "-E", "-P", "-x", "c", "-I", source_dir, "-"], input=text, capture_output=True,
                         text=True, check=True).stdout
    values = [line for line in out.split("\n") if line.strip()]
    assert len(values) == len(NAMES), out
    result = {}
    for name, expr in zip(NAMES, values):
        assert re.fullmatch(r"[0-9x()+\-* ]+", expr), expr
        result[name] = eval(expr)
    return result


def handlers(objdump, obj):
    """Per handler: the immediates of its and/mov-to-cx, and each (symbol, addend) it addresses."""
    out = subprocess.run([objdump, "-dr", "-M", "i8086", obj], capture_output=True, text=True, check=True).stdout
    found = {}
    current = None
    last_bytes = {}
    for line in out.split("\n"):
        m = re.match(r"^[0-9a-f]+ <(\w+)>:", line)
        if m:
            current = found.setdefault(m.group(1), {"and": [], "count": [], "refs": []})
            continue
        if current is None:
            continue
        m = re.match(r"^\s*([0-9a-f]+):\s+((?:[0-9a-f]{2} )+)\s*(.*)$", line)
        if m:
            at = int(m.group(1), 16)
            code = bytes.fromhex(m.group(2).replace(" ", ""))
            for i, b in enumerate(code):
                last_bytes[at + i] = b
            asm = m.group(3)
            if (i := re.match(r"and\s+\$0x([0-9a-f]+),%bx", asm)):
                current["and"].append(int(i.group(1), 16))
            if (i := re.match(r"mov\s+\$0x([0-9a-f]+),%cx", asm)):
                current["count"].append(int(i.group(1), 16))
            continue
        m = re.match(r"^\s*([0-9a-f]+): R_386_16\s+(\w+)", line)
        if m:
            at = int(m.group(1), 16)
            addend = last_bytes[at] | last_bytes[at + 1] << 8
            current["refs"].append((m.group(2), addend))
    return found


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    objdump, obj, cxx, source_dir = sys.argv[1:]
    v = layout(cxx, source_dir)
    found = handlers(objdump, obj)
    problems = []
    for name, port in HANDLERS.items():
        h = found.get(name)
        if h is None:
            problems.append(f"{name}: not in the object")
            continue
        record = v["GLIMR_UART_PORT_RECORD"] * port
        index = v["GLIMR_RX_INDEX"] * port
        want_refs = sorted([("UartPorts", v["GLIMR_UART_RECEIVE_BUFFER"] + record),
                            ("UartPorts", v["GLIMR_UART_LINE_STATUS"] + record),
                            ("RxHead", index), ("RxHead", index), ("RxTail", index), ("RxDropped", index),
                            ("RxRing", v["GLIMR_RX_RING_SIZE"] * port)])
        if h["and"] != [v["GLIMR_RX_RING_MASK"]]:
            problems.append(f"{name}: ring mask {[hex(x) for x in h['and']]}, uart_layout.h says "
                            f"{hex(v['GLIMR_RX_RING_MASK'])}")
        if h["count"] != [v["GLIMR_RECEIVE_DRAIN_LIMIT"]]:
            problems.append(f"{name}: drain bound {h['count']}, uart_layout.h says {v['GLIMR_RECEIVE_DRAIN_LIMIT']}")
        if sorted(h["refs"]) != want_refs:
            problems.append(f"{name}: addresses {sorted(h['refs'])}, uart_layout.h gives {want_refs}")
    for p in problems:
        print(f"uart_isr.S: {p}")
    if not problems:
        print("uart_isr.S: ok")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
