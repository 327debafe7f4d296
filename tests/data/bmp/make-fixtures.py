#!/usr/bin/python3
"""Regenerates the BMP fixtures of the codec tests.

Every NAME.bmp here comes with NAME.rgb: the pixels as another decoder sees them, three bytes
(red, green, blue) per pixel, rows top to bottom. The files are written by ImageMagick, by Pillow,
or byte by byte below (header kinds and compressions neither of them writes). The expected pixels
are ImageMagick's reading; Pillow reads each file too where it can, and the script reports where
the two disagree. Needs ImageMagick's `convert` and Pillow; the tests themselves need neither.

It also refreshes the fuzz seed corpus (fuzz/corpus/bmp_fuzz/) from the smallest fixtures.
Run from anywhere: tests/data/bmp/make-fixtures.py
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
CORPUS = os.path.join(ROOT, "fuzz", "corpus", "bmp_fuzz")


# ---------------------------------------------------------------------------------------------
# Source pictures


def colour(x, y):
    """A pixel that differs from its neighbours in every channel, with black and white at the
    start of the top row and pure primaries after them."""
    fixed = {(0, 0): (0, 0, 0), (1, 0): (255, 255, 255), (2, 0): (255, 0, 0),
             (3, 0): (0, 255, 0), (4, 0): (0, 0, 255)}
    if (x, y) in fixed:
        return fixed[(x, y)]
    return ((x * 53 + y * 17) % 256, (x * 29 + y * 71) % 256, (x * 11 + y * 113) % 256)


def source(width, height, alpha=False):
    im = Image.new("RGBA" if alpha else "RGB", (width, height))
    for y in range(height):
        for x in range(width):
            c = colour(x, y)
            if alpha:
                # Opaque black first, then a transparent white: alpha must not leak into colour.
                a = {(0, 0): 255, (1, 0): 0}.get((x, y), (x * 40 + y * 60) % 256)
                c = c + (a,)
            im.putpixel((x, y), c)
    return im


# ---------------------------------------------------------------------------------------------
# Hand-made files


def file_header(size, off_bits):
    return b"BM" + struct.pack("<IHHI", size, 0, 0, off_bits)


def info_header(size, width, height, bits, compression=0, image_size=0, colors_used=0,
                masks=None):
    """BITMAPINFOHEADER and its later forms (52, 56, 108, 124 bytes), masks inside from 52 on."""
    h = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, image_size,
                    2835, 2835, colors_used, 0)
    if size >= 52:
        m = list(masks or (0, 0, 0, 0)) + [0] * 4
        h += struct.pack("<III", m[0], m[1], m[2])
    if size >= 56:
        h += struct.pack("<I", m[3])
    if size >= 108:
        h += b"sRGB"[::-1] + bytes(36) + bytes(12)  # colour space type, endpoints, gamma
    if size >= 124:
        h += struct.pack("<IIII", 4, 0, 0, 0)  # intent, profile data, profile size, reserved
    assert len(h) == size, (len(h), size)
    return h


def palette_bytes(palette, entry=4):
    out = b""
    for r, g, b in palette:
        out += bytes((b, g, r)) + (b"\0" if entry == 4 else b"")
    return out


def pack_rows(rows, bits):
    """Rows of pixel values (indices, or 16/24/32-bit words) packed and padded to 4 bytes,
    in the order given."""
    out = b""
    for row in rows:
        if bits < 8:
            acc, n, data = 0, 0, bytearray()
            for v in row:
                acc = (acc << bits) | v
                n += bits
                if n == 8:
                    data.append(acc)
                    acc, n = 0, 0
            if n:
                data.append(acc << (8 - n))
        else:
            data = bytearray()
            for v in row:
                data += v.to_bytes(bits // 8, "little")
        data += bytes(-len(data) % 4)
        out += bytes(data)
    return out


def bmp(header, palette=b"", pixels=b"", extra=b""):
    off = 14 + len(header) + len(extra) + len(palette)
    return file_header(off + len(pixels), off) + header + extra + palette + pixels


def bottom_up(rows):
    return list(reversed(rows))


def indexed_rows(width, height, colours):
    return [[(x * 3 + y * 5) % colours for x in range(width)] for y in range(height)]


def distinct_palette(n):
    return [((i * 67 + 13) % 256, (i * 151 + 40) % 256, (i * 29 + 200) % 256) for i in range(n)]


def hand_made():
    files = {}

    # OS/2 core header: 16-bit size fields, 3-byte palette entries; white first, black second.
    w, h = 13, 4
    pal = [(255, 255, 255), (0, 0, 0)]
    rows = indexed_rows(w, h, 2)
    files["hand_core_1bit_w13"] = bmp(struct.pack("<IHHHH", 12, w, h, 1, 1),
                                      palette_bytes(pal, 3), pack_rows(bottom_up(rows), 1))
    w, h = 7, 3
    pal = distinct_palette(16)
    files["hand_core_4bit_w7"] = bmp(struct.pack("<IHHHH", 12, w, h, 1, 4),
                                     palette_bytes(pal, 3),
                                     pack_rows(bottom_up(indexed_rows(w, h, 16)), 4))

    # BITMAPV2INFOHEADER (52 bytes): bit fields inside the header, here blue in the high byte.
    w, h = 5, 3
    px = [[(x * 40 + y * 7) | ((x * 9 + 100) << 8) | ((y * 70 + x) << 16) | (0x5A << 24)
           for x in range(w)] for y in range(h)]
    files["hand_v2_bitfields32_w5"] = bmp(
        info_header(52, w, h, 32, 3, masks=(0x0000FF, 0x00FF00, 0xFF0000)),
        pixels=pack_rows(bottom_up(px), 32))

    # BITMAPV3INFOHEADER (56 bytes) as Adobe writes it: ARGB with an opaque alpha byte.
    w, h = 7, 3
    px = [[0xFF000000 | (colour(x, y)[0] << 16) | (colour(x, y)[1] << 8) | colour(x, y)[2]
           for x in range(w)] for y in range(h)]
    files["hand_v3_argb32_w7"] = bmp(
        info_header(56, w, h, 32, 3, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
        pixels=pack_rows(bottom_up(px), 32))

    # BITMAPV4HEADER (108 bytes), plain 24 bits.
    w, h = 13, 3
    px = [[(colour(x, y)[0] << 16) | (colour(x, y)[1] << 8) | colour(x, y)[2] for x in range(w)]
          for y in range(h)]
    files["hand_v4_rgb24_w13"] = bmp(info_header(108, w, h, 24), pixels=pack_rows(bottom_up(px), 24))

    # BITMAPINFOHEADER with its three masks after it, 5-6-5, stored top-down.
    w, h = 5, 4
    px = [[((x * 7 + y) % 32 << 11) | ((x * 13 + y * 5) % 64 << 5) | ((y * 9 + x) % 32)
           for x in range(w)] for y in range(h)]
    files["hand_info_bitfields565_topdown_w5"] = bmp(
        info_header(40, w, -h, 16, 3), extra=struct.pack("<III", 0xF800, 0x07E0, 0x001F),
        pixels=pack_rows(px, 16))

    # 16 bits without bit fields: 5-5-5, top bit unused (set here; it must not matter).
    w, h = 7, 3
    px = [[0x8000 | ((x * 5 + y) % 32 << 10) | ((x + y * 11) % 32 << 5) | ((x * 3 + y * 7) % 32)
           for x in range(w)] for y in range(h)]
    files["hand_info_rgb555_w7"] = bmp(info_header(40, w, h, 16), pixels=pack_rows(bottom_up(px), 16))

    # 32 bits BI_RGB with 255 in the fourth byte, as many programs write it.
    w, h = 5, 3
    px = [[0xFF000000 | (colour(x, y)[0] << 16) | (colour(x, y)[1] << 8) | colour(x, y)[2]
           for x in range(w)] for y in range(h)]
    files["hand_info_rgb32_x255_w5"] = bmp(info_header(40, w, h, 32), pixels=pack_rows(bottom_up(px), 32))

    # 10-bit channels (A2R10G10B10): the top 8 bits of each are kept.
    w, h = 5, 2
    px = [[(3 << 30) | (((x * 200 + y * 37) % 1024) << 20) | (((x * 91 + 5) % 1024) << 10)
           | ((y * 500 + x * 3) % 1024) for x in range(w)] for y in range(h)]
    files["hand_info_bitfields32_10bit_w5"] = bmp(
        info_header(40, w, h, 32, 3), extra=struct.pack("<III", 0x3FF00000, 0x000FFC00, 0x3FF),
        pixels=pack_rows(bottom_up(px), 32))

    # Palettes shorter than the depth allows (biClrUsed), one of them top-down.
    w, h = 7, 3
    pal = distinct_palette(5)
    files["hand_info_pal4_short_w7"] = bmp(info_header(40, w, h, 4, colors_used=5),
                                           palette_bytes(pal),
                                           pack_rows(bottom_up(indexed_rows(w, h, 5)), 4))
    w, h = 13, 4
    pal = distinct_palette(20)
    files["hand_info_pal8_short_topdown_w13"] = bmp(info_header(40, w, -h, 8, colors_used=20),
                                                    palette_bytes(pal),
                                                    pack_rows(indexed_rows(w, h, 20), 8))

    # OS/2 2.x header (64 bytes), 8 bits.
    w, h = 5, 3
    pal = distinct_palette(256)
    os2 = struct.pack("<IiiHHIIiiII", 64, w, h, 1, 8, 0, 0, 0, 0, 0, 0) + bytes(24)
    files["hand_os2v2_8bit_w5"] = bmp(os2, palette_bytes(pal),
                                      pack_rows(bottom_up(indexed_rows(w, h, 256)), 8))

    # RLE4: encoded runs, absolute runs (with padding), end of line, delta, end of bitmap.
    # Rows are listed bottom first; pixels the stream skips stay index 0.
    w, h = 13, 5
    stream = bytes([
        13, 0x12, 0, 0,                                   # row 0: 1 2 1 2 ... (13 pixels)
        0, 7, 0x34, 0x56, 0x78, 0x90, 6, 0xAB, 0, 0,      # row 1: absolute 7, then 6 encoded
        4, 0xCD, 0, 2, 3, 1,                              # row 2: 4 pixels, delta to (7, 3)
        6, 0xEF, 0, 0,                                    # row 3: pixels 7..12
        0, 5, 0x12, 0x34, 0x50, 0, 0, 0,                  # row 4: absolute 5 (+ pad), end of line
        0, 1,                                             # end of bitmap
    ])
    pal = distinct_palette(16)
    files["hand_info_rle4_w13"] = bmp(info_header(40, w, h, 4, 2, len(stream), 16),
                                      palette_bytes(pal), stream)

    # RLE8 with a delta. The last row is written out: ImageMagick takes an end of bitmap before
    # the last pixel for a truncated file.
    w, h = 33, 4
    stream = bytes([
        33, 7, 0, 0,                                      # row 0
        0, 5, 10, 20, 30, 40, 50, 0, 10, 9, 0, 2, 5, 1,   # row 1: absolute 5, run 10, delta
        13, 200, 0, 0,                                    # row 2 from x = 20
        3, 1, 30, 0, 0, 1,                                # row 3, end of bitmap
    ])
    pal = distinct_palette(210)
    files["hand_info_rle8_delta_w33"] = bmp(info_header(40, w, h, 8, 1, len(stream), 210),
                                            palette_bytes(pal), stream)
    return files


def sloppy(clean):
    """The sloppiness real writers show: file size and biSizeImage wrong, the padding of the
    last row missing at the end of the file."""
    data = bytearray(clean)
    width = struct.unpack_from("<i", data, 18)[0]
    bits = struct.unpack_from("<H", data, 28)[0]
    row_bytes = (width * bits + 7) // 8
    padding = -row_bytes % 4
    assert padding
    del data[len(data) - padding:]
    struct.pack_into("<I", data, 2, 123456)
    struct.pack_into("<I", data, 34, 0)
    return bytes(data)


# ---------------------------------------------------------------------------------------------
# Reading back


# Where the two decoders disagree, ImageMagick is usually the one to trust: it widens 5-bit
# channels as (v << 3) | (v >> 2) where Pillow truncates v * 255 / 31, and Pillow 9 misreads
# RLE4 absolute runs and RLE deltas. Except here: ImageMagick 6 reads the palette of an OS/2 2.x
# header with 3-byte entries, where that header has 4-byte ones.
PILLOW_KNOWS_BETTER = {"hand_os2v2_8bit_w5"}


def widen_nibbles(rgb):
    """ImageMagick 6 reads a 4-bit channel v as v << 4, so white comes out as 240; Pillow does
    not read ARGB4444 at all. Repeat the nibble, as for every other narrow channel."""
    assert all(x & 15 == 0 for x in rgb)
    return bytes(x | (x >> 4) for x in rgb)


CORRECTIONS = {"im_v5_argb4444_w5": widen_nibbles}


def imagemagick_rgb(path):
    r = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True)
    return r.stdout if r.returncode == 0 else None


def pillow_rgb(path):
    try:
        with Image.open(path) as im:
            return im.convert("RGBA").convert("RGB").tobytes() if im.mode in ("RGBA", "LA") \
                else im.convert("RGB").tobytes()
    except Exception as e:  # noqa: BLE001 - any failure just means "no second opinion"
        return None


def main():
    os.chdir(HERE)
    for name in os.listdir("."):
        if name.endswith((".bmp", ".rgb")):
            os.remove(name)
    tmp = tempfile.mkdtemp()
    try:
        def src(width, height, alpha=False):
            path = os.path.join(tmp, f"src_{width}x{height}_{int(alpha)}.png")
            source(width, height, alpha).save(path)
            return path

        def im(name, source_path, *args):
            subprocess.run(["convert", source_path, *args[:-1], f"{args[-1]}:{name}.bmp"],
                           check=True)

        im("im_bmp3_rgb24_w13", src(13, 5), "-type", "truecolor", "BMP3")
        im("im_v5_rgb24_w7", src(7, 4), "-type", "truecolor", "BMP")
        im("im_core_rgb24_w5", src(5, 3), "-type", "truecolor", "BMP2")
        im("im_core_pal8_w13", src(13, 5), "-type", "palette", "BMP2")
        im("im_bmp3_pal8_w33", src(33, 4), "-type", "palette", "-compress", "none", "BMP3")
        im("im_bmp3_grey8_w7", src(7, 3), "-colorspace", "gray", "-type", "palette", "-compress",
           "none", "BMP3")
        im("im_bmp3_rle8_w13", src(13, 5), "-type", "palette", "-compress", "RLE", "BMP3")
        im("im_v5_rle8_w33", src(33, 3), "-type", "palette", "-compress", "RLE", "BMP")
        im("im_bmp3_pal4_w7", src(7, 4), "-colors", "10", "-type", "palette", "-compress",
           "none", "BMP3")
        im("im_bmp3_bilevel_w13", src(13, 5), "-type", "bilevel", "BMP3")
        im("im_v5_bilevel_w33", src(33, 3), "-type", "bilevel", "BMP")
        im("im_v5_rgb565_w13", src(13, 4), "-define", "bmp:subtype=RGB565", "BMP")
        im("im_v5_rgb555_w7", src(7, 3), "-define", "bmp:subtype=RGB555", "BMP")
        im("im_v5_argb1555_w13", src(13, 3, True), "-define", "bmp:subtype=ARGB1555", "BMP")
        im("im_v5_argb4444_w5", src(5, 3, True), "-define", "bmp:subtype=ARGB4444", "BMP")
        im("im_v5_argb8888_w13", src(13, 3, True), "-define", "bmp:subtype=ARGB8888", "BMP")

        def pil(name, image):
            image.save(f"{name}.bmp")

        pil("pil_mode1_w13", source(13, 5).convert("1"))
        pil("pil_modeL_w7", source(7, 4).convert("L"))
        pil("pil_modeP_w33", source(33, 3).quantize(40))
        pil("pil_rgb_w5", source(5, 4))
        pil("pil_rgba_w13", source(13, 4, True))

        for name, data in hand_made().items():
            with open(f"{name}.bmp", "wb") as f:
                f.write(data)
        with open("hand_info_rgb555_w7.bmp", "rb") as f:
            with open("sloppy_rgb555_w7.bmp", "wb") as g:
                g.write(sloppy(f.read()))
    finally:
        shutil.rmtree(tmp)

    failures = 0
    summary = []
    for name in sorted(n[:-4] for n in os.listdir(".") if n.endswith(".bmp")):
        path = f"{name}.bmp"
        # The sloppy file holds the same pixels as the clean one it was cut from.
        reference = "hand_info_rgb555_w7.bmp" if name.startswith("sloppy_") else path
        magick, pillow = imagemagick_rgb(reference), pillow_rgb(reference)
        expected = pillow if name in PILLOW_KNOWS_BETTER or magick is None else magick
        if name in CORRECTIONS:
            expected = CORRECTIONS[name](expected)
            print(f"note: {name}: ImageMagick's reading corrected ({CORRECTIONS[name].__name__})")
        if expected is None:
            print(f"{name}: neither decoder reads it", file=sys.stderr)
            failures += 1
            continue
        if magick is not None and pillow is not None and magick != pillow:
            diff = sum(a != b for a, b in zip(magick, pillow))
            kept = "Pillow" if expected is pillow else "ImageMagick"
            print(f"note: {name}: the decoders differ in {diff} bytes ({kept} kept)")
        elif magick is None:
            print(f"note: {name}: ImageMagick cannot read it, Pillow's reading kept")
        with open(f"{name}.rgb", "wb") as f:
            f.write(expected)
        summary.append(describe(path))
    for line in summary:
        print(line)

    os.makedirs(CORPUS, exist_ok=True)
    for name in os.listdir(CORPUS):
        os.remove(os.path.join(CORPUS, name))
    for name in ("hand_core_1bit_w13", "hand_info_rle4_w13", "hand_info_rle8_delta_w33",
                 "hand_info_bitfields565_topdown_w5", "hand_v3_argb32_w7", "pil_mode1_w13",
                 "im_core_rgb24_w5", "sloppy_rgb555_w7"):
        shutil.copy(f"{name}.bmp", os.path.join(CORPUS, f"{name}.bmp"))
    return 1 if failures else 0


def describe(path):
    """Header facts of a fixture, read with struct: a second reading to check the codec's."""
    with open(path, "rb") as f:
        d = f.read()
    size = struct.unpack_from("<I", d, 14)[0]
    if size == 12:
        w, h, _, bits = struct.unpack_from("<HHHH", d, 18)
        comp = 0
    else:
        w, h, _, bits, comp = struct.unpack_from("<iiHHI", d, 18)
    return f"{path}: {size} {w}x{h} bits {bits} compression {comp}"


if __name__ == "__main__":
    sys.exit(main())
