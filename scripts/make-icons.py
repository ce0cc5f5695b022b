#!/usr/bin/env python3
"""Writes the application icons into desk/icons: uniform, opaque #3B6FD8 squares."""
import struct
import zlib
from pathlib import Path

COLOUR = bytes((0x3B, 0x6F, 0xD8, 0xFF))
OUT = Path(__file__).resolve().parent.parent / "desk" / "icons"


def png(size: int) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + COLOUR * size for _ in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def ico(sizes) -> bytes:
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def icns(entries) -> bytes:
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data
                    for kind, data in ((k, png(s)) for k, s in entries))
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main() -> None:
    OUT.mkdir(parents=True, exist_ok=True)
    (OUT / "32x32.png").write_bytes(png(32))
    (OUT / "128x128.png").write_bytes(png(128))
    (OUT / "128x128@2x.png").write_bytes(png(256))
    (OUT / "icon.png").write_bytes(png(512))
    (OUT / "icon.ico").write_bytes(ico([16, 24, 32, 48, 64, 256]))
    (OUT / "icon.icns").write_bytes(icns([(b"icp4", 16), (b"icp5", 32), (b"icp6", 64),
                                          (b"ic07", 128), (b"ic08", 256), (b"ic09", 512)]))


if __name__ == "__main__":
    main()
