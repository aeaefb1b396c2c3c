#!/usr/bin/env python3
"""Joins the V1 and V2 Intel hex images into one universal hex that the micro:bit's interface
chip flashes on either version: each image becomes a section aligned to 512 bytes of the file,
opened by its board id and closed by a block end; V2's data records take the custom data type.

    join-hex.py V1.hex V2.hex OUT.hex
"""
import sys

BLOCK = 512
SECTIONS = ((0x9900, 0x00), (0x9903, 0x0D))  # board id, type of its data records


def record(kind, address, data=b""):
    body = bytes([len(data), address >> 8, address & 0xFF, kind]) + data
    return ":%s%02X\n" % (body.hex().upper(), (-sum(body)) & 0xFF)


def records(path):
    """(type, address, data) of each record of an Intel hex file, without the end of file."""
    out = []
    with open(path) as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line:
                continue
            raw = bytes.fromhex(line[1:])
            if not line.startswith(":") or sum(raw) & 0xFF or len(raw) != raw[0] + 5:
                sys.exit("%s:%d: not an Intel hex record" % (path, n))
            kind, data = raw[3], raw[4:-1]
            if kind == 0x01:
                break
            out.append((kind, (raw[1] << 8) | raw[2], data))
    return out


def section(path, board, data_kind):
    lines = [record(0x04, 0, b"\x00\x00"), record(0x0A, 0, board.to_bytes(2, "big") + b"\xC0\xDE")]
    for kind, address, data in records(path):
        if kind == 0x00:
            lines.append(record(data_kind, address, data))
        elif kind == 0x04:
            lines.append(record(0x04, 0, data))
        elif kind == 0x02:  # a segment address becomes the linear one it stands for
            segment = int.from_bytes(data, "big") << 4
            lines.append(record(0x04, 0, (segment >> 16).to_bytes(2, "big")))
        # start addresses (0x03, 0x05) are left out
    text = "".join(lines)
    # Every record line has an even length, 12 characters and two a byte: padded data records,
    # then the block end, fill the section up to the next 512 bytes.
    room = (-len(text)) % BLOCK
    if room < 12:
        room += BLOCK
    while room > 12 + 2 * 32:
        n = 32 if room - 76 >= 12 else (room - 24) // 2
        text += record(0x0C, 0, b"\xFF" * n)
        room -= 12 + 2 * n
    end = record(0x0B, 0, b"\xFF" * ((room - 12) // 2))
    return text + end


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    text = "".join(section(p, b, k) for p, (b, k) in zip(sys.argv[1:3], SECTIONS))
    with open(sys.argv[3], "w") as f:
        f.write(text + record(0x01, 0))


main()
