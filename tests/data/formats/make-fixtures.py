#!/usr/bin/python3
"""Regenerates the TIFF, PNG and JPEG fixtures of the picture-file tests.

Every NAME.tif/.png/.jpg here comes with NAME.tif.rgb (and so on): the pixels the program must get, three bytes
(red, green, blue) per pixel, rows top to bottom.
- 8-bit and 1-bit files: the pixels as ImageMagick reads them (first page), checked against
  Pillow's reading; the script stops where the two disagree.
- 16-bit files: the 8-bit picture the 16-bit samples were made from (v * 257 for the full range,
  round(v * 4095 / 255) for 12-bit camera data). The script reads the 16-bit samples back with
  Pillow or ImageMagick and stops unless they are exactly the scaled values, so the .rgb is what
  the file holds, brought back by the file's own range.
The 16-bit steel micrograph (../micrographs/steel_etched_gray16.tif) is made here as well.
The broken_* files are damaged on purpose and have no .rgb. Needs ImageMagick's `convert` and
Pillow; the tests themselves need neither.

It also refreshes the fuzz seed corpus (fuzz/corpus/image_fuzz/) from the smallest fixtures.
Run from anywhere: tests/data/formats/make-fixtures.py
"""

import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
CORPUS = os.path.join(ROOT, "fuzz", "corpus", "image_fuzz")


def colour(x, y):
    """Black and white first, pure primaries after them, then values that differ in every
    channel from their neighbours."""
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
                # Opaque black, then a transparent white: alpha must not leak into colour.
                c = c + ({(0, 0): 255, (1, 0): 0}.get((x, y), (x * 40 + y * 60) % 256),)
            im.putpixel((x, y), c)
    return im


def grey(width, height):
    return source(width, height).convert("L")


def imagemagick_rgb(path):
    r = subprocess.run(["convert", path + "[0]", "-depth", "8", "rgb:-"], capture_output=True,
                       check=True)
    return r.stdout


def pillow_rgb(path):
    with Image.open(path) as im:
        im.seek(0)
        return im.convert("RGB").tobytes()


def wide_samples(path):
    """The 16-bit samples of a grey or RGB file, as Pillow or (for RGB) ImageMagick reads them."""
    with Image.open(path) as im:
        if im.mode in ("I;16", "I;16B", "I"):
            return list(im.getdata()), 1
    r = subprocess.run(["convert", path + "[0]", "-depth", "16", "rgb:-"], capture_output=True,
                       check=True)
    data = r.stdout
    return [struct.unpack(">H", data[i:i + 2])[0] for i in range(0, len(data), 2)], 3


def write_rgb(path, rgb):
    with open(path + ".rgb", "wb") as f:
        f.write(rgb)


def checked_8bit(path, writer_reads=False):
    """The expected pixels of an 8-bit or 1-bit file: both tools must agree. With
    `writer_reads` (TIFF colour maps) the tool that wrote the file counts: the 16-bit map
    entries are v * 256 from Pillow, which ImageMagick reads as v * 257, one level darker, and
    ImageMagick's own entries are not whole multiples of 256, which Pillow cuts down instead of
    rounding."""
    magick = imagemagick_rgb(path)
    pil = pillow_rgb(path)
    if magick != pil and not writer_reads:
        sys.exit(f"{path}: ImageMagick and Pillow read different pixels")
    write_rgb(path, pil if os.path.basename(path).startswith("pil_") else magick)


def checked_16bit(path, picture, scale):
    """`picture` (L or RGB) was scaled into the file's samples by `scale`; check the file holds
    exactly that, then keep the 8-bit picture as the expectation."""
    samples, channels = wide_samples(path)
    rgb = picture.convert("RGB").tobytes()
    if channels == 1:
        wanted = [scale(v) for v in picture.convert("L").tobytes()]
    else:
        wanted = [scale(v) for v in rgb]
    if samples != wanted:
        sys.exit(f"{path}: the 16-bit samples are not the scaled picture")
    write_rgb(path, rgb)


def full16(v):
    return v * 257


def camera12(v):
    return round(v * 4095 / 255)


def pil_16bit_grey(picture, scale):
    """Mode I;16 from an L picture, each value scaled."""
    im = Image.new("I;16", picture.size)
    im.putdata([scale(v) for v in picture.tobytes()])
    return im


def tiff_with_tags(width, height, samples16, extra_tags):
    """A little-endian 16-bit grey TIFF, one strip, with the extra (tag, type, count, value)
    entries: Pillow does not write MaxSampleValue."""
    pixels = struct.pack("<%dH" % len(samples16), *samples16)
    tags = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 16), (259, 3, 1, 1),
            (262, 3, 1, 1), (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, height),
            (279, 4, 1, len(pixels))] + extra_tags
    tags.sort()
    ifd_size = 2 + 12 * len(tags) + 4
    data_offset = 8 + ifd_size
    out = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(tags))
    for tag, kind, count, value in tags:
        if tag == 273:
            value = data_offset
        if kind == 3:
            out += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, count, value)
    return out + struct.pack("<I", 0) + pixels


def broken_files(jpeg, png):
    # A JPEG that claims 60000 x 60000 pixels in its frame header.
    data = bytearray(jpeg)
    sof = next(i for i in range(len(data) - 1) if data[i] == 0xFF and data[i + 1] in (0xC0, 0xC2))
    data[sof + 5:sof + 9] = struct.pack(">HH", 60000, 60000)
    with open("broken_jpeg_forged_size.jpg", "wb") as f:
        f.write(data)
    # The same JPEG cut after half of its bytes.
    with open("broken_jpeg_cut.jpg", "wb") as f:
        f.write(jpeg[:len(jpeg) // 2])
    # A PNG whose image data chunk has one byte changed, so its CRC does not match.
    data = bytearray(png)
    idat = data.index(b"IDAT")
    data[idat + 6] ^= 0x55
    with open("broken_png_chunk_crc.png", "wb") as f:
        f.write(data)
    # A TIFF whose only strip lies past the end of the file.
    tiff = bytearray(tiff_with_tags(8, 2, list(range(16)), []))
    entry = tiff.index(struct.pack("<HHI", 273, 4, 1))
    tiff[entry + 8:entry + 12] = struct.pack("<I", 1_000_000)
    with open("broken_tiff_strip_past_end.tif", "wb") as f:
        f.write(tiff)


def tiled_grey_tiff(width, height, bits, tile_width, tile_length, level):
    """An uncompressed tiled grey TIFF (0 is black) with tiles `tile_width` pixels wide, which
    at fewer than 8 bits a pixel need not start on a whole byte: libtiff's writer does not make
    such files, so the bytes are put together here. `level(x, y)` gives each pixel's value."""
    across = (width + tile_width - 1) // tile_width
    down = (height + tile_length - 1) // tile_length
    row_bytes = (tile_width * bits + 7) // 8
    tiles = []
    for ty in range(down):
        for tx in range(across):
            tile = bytearray()
            for r in range(tile_length):
                bits_of_row = 0
                for c in range(tile_width):
                    x, y = tx * tile_width + c, ty * tile_length + r
                    value = level(x, y) if x < width and y < height else 0
                    bits_of_row = (bits_of_row << bits) | value
                bits_of_row <<= row_bytes * 8 - tile_width * bits
                tile += bits_of_row.to_bytes(row_bytes, "big")
            tiles.append(bytes(tile))
    count = len(tiles)
    tags = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 1, bits), (259, 3, 1, 1),
            (262, 3, 1, 1), (277, 3, 1, 1), (322, 3, 1, tile_width), (323, 3, 1, tile_length),
            (324, 4, count, None), (325, 4, count, None)]
    ifd_size = 2 + 12 * len(tags) + 4
    offsets_at = 8 + ifd_size
    counts_at = offsets_at + 4 * count
    data_at = counts_at + 4 * count
    offsets, position = [], data_at
    for tile in tiles:
        offsets.append(position)
        position += len(tile)
    out = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(tags))
    for tag, kind, n, value in tags:
        if tag in (324, 325):
            out += struct.pack("<HHII", tag, kind, n, offsets_at if tag == 324 else counts_at)
        else:
            out += struct.pack("<HHIHH", tag, kind, n, value, 0)
    out += struct.pack("<I", 0)
    out += struct.pack("<%dI" % count, *offsets) + struct.pack("<%dI" % count,
                                                                 *[len(t) for t in tiles])
    return out + b"".join(tiles)


def odd_tiles_and_memory_faults():
    """Tiles that start inside a byte, and the small files that asked for more memory than a
    machine has; each refused or read through the memory budget."""
    # The faulty files are kept beside the checkouts, in shared/data/faults.
    candidates = [os.environ.get("VELMORA_FAULTS", ""),
                  os.path.join(ROOT, "..", "shared", "data", "faults"),
                  os.path.join(ROOT, "..", "..", "shared", "data", "faults")]
    faults = next((c for c in candidates if c and os.path.isdir(c)), None)
    if faults is None:
        sys.exit("the faulty files are not found: set VELMORA_FAULTS to their folder")
    # 1 bit, tiles 12 pixels wide: the second tile starts at bit 12. Found in the field.
    for name in ("tif_1bit_tile12_24x8.tif", "tif_tile_65536x65536_on_16x16.tif",
                 "fuzz-oom-4d06b23f.tif"):
        shutil.copyfile(os.path.join(faults, name), name)
    # 4 bits, tiles 3 pixels wide: every other tile starts on half a byte; 2 rows of tiles, the
    # lower ones cut by the picture's edge. (Pillow misreads tiles cut at the right edge of such
    # a file, so the columns end with a whole tile and Pillow can check the pixels.)
    with open("hand_gray4_tile3_9x5.tif", "wb") as f:
        f.write(tiled_grey_tiff(9, 5, 4, 3, 4, lambda x, y: (x * 5 + y * 3 + 1) % 16))
    for name, expected in (
            ("tif_1bit_tile12_24x8.tif", None),
            ("hand_gray4_tile3_9x5.tif",
             bytes(v for y in range(5) for x in range(9) for v in [((x * 5 + y * 3 + 1) % 16) * 17] * 3))):
        rgb = pillow_rgb(name)
        if expected is not None and rgb != expected:
            sys.exit(f"{name}: Pillow reads other pixels than were written")
        write_rgb(name, rgb)
    # A 1-bit PNG of 4000 x 4000 pixels in a few kilobytes: a 2 MB picture whose label map takes
    # 64 MB, past the budget the tests set.
    Image.new("1", (4000, 4000), 0).save("mem_png_1bit_4000x4000.png", optimize=True)
    # A progressive JPEG of one 8 x 8 block and 1001 scans of one end-of-block each: one scan
    # past the most the reader takes.
    with open("mem_jpeg_1001_scans.jpg", "wb") as f:
        f.write(many_scan_jpeg(1001))


def many_scan_jpeg(scans):
    """A grey progressive JPEG of 8 x 8 pixels whose scans each code one end-of-block run."""
    segment = lambda marker, body: b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body
    out = b"\xff\xd8"
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    out += segment(0xC2, b"\x08" + struct.pack(">HH", 8, 8) + b"\x01" + b"\x01\x11\x00")
    # AC table 0: one code of one bit, for symbol 0x00 (end of block).
    out += segment(0xC4, b"\x10" + b"\x01" + b"\x00" * 15 + b"\x00")
    scan = segment(0xDA, b"\x01" + b"\x01\x00" + b"\x01\x3f\x00") + b"\x7f"
    return out + scan * scans + b"\xff\xd9"


def main():
    os.chdir(HERE)
    for name in os.listdir("."):
        if name.endswith((".tif", ".png", ".jpg", ".rgb")):
            os.remove(name)
    with tempfile.TemporaryDirectory() as tmp:
        def src(width, height, alpha=False):
            path = os.path.join(tmp, f"src{width}x{height}{'a' if alpha else ''}.png")
            source(width, height, alpha).save(path)
            return path

        def im(name, source_path, *args):
            subprocess.run(["convert", source_path, *args, name], check=True)
            return name

        # Pillow.
        for name, picture, options in [
            ("pil_1_w13.png", source(13, 5).convert("1"), {}),
            ("pil_L_w7.png", grey(7, 4), {}),
            ("pil_P_w13.png", source(13, 4).convert("P", palette=Image.ADAPTIVE, colors=40), {}),
            ("pil_RGB_w5.png", source(5, 4), {}),
            ("pil_RGBA_w7.png", source(7, 3, alpha=True), {}),
            ("pil_LA_w5.png", source(5, 3, alpha=True).convert("LA"), {}),
            ("pil_1_w13.tif", source(13, 5).convert("1"), {}),
            ("pil_L_packbits_w7.tif", grey(7, 5), {"compression": "packbits"}),
            ("pil_RGB_deflate_w13.tif", source(13, 4), {"compression": "tiff_adobe_deflate"}),
            ("pil_RGBA_lzw_w5.tif", source(5, 3, alpha=True), {"compression": "tiff_lzw"}),
            ("pil_P_w7.tif", source(7, 4).convert("P", palette=Image.ADAPTIVE, colors=16), {}),
            ("pil_L_w7.jpg", grey(7, 9), {"quality": 90}),
            ("pil_RGB_w13.jpg", source(13, 9), {"quality": 90}),
            ("pil_RGB_progressive_w33.jpg", source(33, 17), {"quality": 80, "progressive": True}),
        ]:
            picture.save(name, **options)
            checked_8bit(name, writer_reads=name == "pil_P_w7.tif")

        # ImageMagick.
        for name, args in [
            ("im_gray2_w7.png", [src(7, 3), "-colorspace", "Gray", "-depth", "2"]),
            ("im_gray4_interlaced_w13.png",
             [src(13, 5), "-colorspace", "Gray", "-depth", "4", "-interlace", "PNG"]),
            ("im_palette4_w7.png", [src(7, 3), "-colors", "9", "PNG8:im_palette4_w7.png"]),
            ("im_bilevel_w33.tif", [src(33, 4), "-monochrome", "-depth", "1"]),
            ("im_bilevel_g4_w33.tif",
             [src(33, 4), "-monochrome", "-depth", "1", "-compress", "Group4"]),
            ("im_gray_lzw_tiled_w33.tif",
             [src(33, 20), "-colorspace", "Gray", "-compress", "LZW",
              "-define", "tiff:tile-geometry=16x16"]),
            ("im_rgb_zip_tiled_w33.tif",
             [src(33, 20), "-compress", "Zip", "-define", "tiff:tile-geometry=16x16"]),
            ("im_rgb_strips_w13.tif", [src(13, 7), "-define", "tiff:rows-per-strip=2"]),
            ("im_palette_w13.tif", [src(13, 4), "-colors", "12", "-type", "Palette"]),
            ("im_rgb_w7.jpg", [src(7, 5), "-quality", "85"]),
            ("im_gray_w13.jpg", [src(13, 5), "-colorspace", "Gray", "-quality", "85"]),
        ]:
            if name == "im_palette4_w7.png":
                subprocess.run(["convert", *args], check=True)
            else:
                im(name, *args)
            checked_8bit(name, writer_reads=name == "im_palette_w13.tif")

        # A two-page TIFF: the first page is what opens.
        im("im_two_pages_w7.tif", src(7, 3), src(5, 4))
        checked_8bit("im_two_pages_w7.tif")

        # 16-bit files.
        g = grey(7, 4)
        g.save(os.path.join(tmp, "g.png"))
        im("im_gray16_w7.tif", os.path.join(tmp, "g.png"), "-depth", "16")
        checked_16bit("im_gray16_w7.tif", g, full16)
        c = source(5, 4)
        c.save(os.path.join(tmp, "c.png"))
        im("im_rgb16_w5.tif", os.path.join(tmp, "c.png"), "-depth", "16")
        checked_16bit("im_rgb16_w5.tif", c, full16)
        # PNG48: ImageMagick would otherwise write so few colours as a palette.
        subprocess.run(["convert", os.path.join(tmp, "c.png"), "-depth", "16",
                        "PNG48:im_rgb16_w5.png"], check=True)
        checked_16bit("im_rgb16_w5.png", c, full16)
        pil_16bit_grey(g, camera12).save("pil_gray12in16_w7.tif")
        checked_16bit("pil_gray12in16_w7.tif", g, camera12)
        pil_16bit_grey(g, camera12).save("pil_gray12in16_w7.png")
        checked_16bit("pil_gray12in16_w7.png", g, camera12)
        # 12-bit data whose brightest pixel is far below 4095: the file's MaxSampleValue, not
        # the brightest pixel, sets the range.
        dark = g.point(lambda v: v // 4)
        with open("hand_gray12_maxsample_w7.tif", "wb") as f:
            f.write(tiff_with_tags(7, 4, [camera12(v) for v in dark.tobytes()],
                                   [(281, 3, 1, 4095)]))
        checked_16bit("hand_gray12_maxsample_w7.tif", dark, camera12)

        # The steel micrograph as a camera would hand it over: 16-bit grey, values * 257.
        steel = os.path.join(ROOT, "tests", "data", "micrographs", "steel_etched_gray8.bmp")
        steel16 = os.path.join(ROOT, "tests", "data", "micrographs", "steel_etched_gray16.tif")
        subprocess.run(["convert", steel, "-depth", "16", "-compress", "Zip", steel16], check=True)
        with Image.open(steel) as original:
            if wide_samples(steel16)[0] != [full16(v) for v in original.convert("L").tobytes()]:
                sys.exit(f"{steel16}: the samples are not the 8-bit picture * 257")

        with open("pil_RGB_w13.jpg", "rb") as f:
            jpeg = f.read()
        with open("pil_RGB_w5.png", "rb") as f:
            png = f.read()
        broken_files(jpeg, png)
    odd_tiles_and_memory_faults()

    os.makedirs(CORPUS, exist_ok=True)
    for name in os.listdir(CORPUS):
        os.remove(os.path.join(CORPUS, name))
    for name in sorted(os.listdir(".")):
        # The scans file is larger but shows its fault only whole; the 4000 x 4000 PNG is a
        # fault of labelling, which the image target does not reach.
        if os.path.splitext(name)[1] in (".tif", ".png", ".jpg") and (
                os.path.getsize(name) < 4096 or name == "mem_jpeg_1001_scans.jpg"):
            shutil.copy(name, os.path.join(CORPUS, name))


if __name__ == "__main__":
    main()
