#!/usr/bin/python3
"""Makes the pictures, the animation, the web font and the films of the channels here.

The channels bring small pictures and short films of plain colours, so that
a test can tell by the colour at a point of the screen which picture the
player drew there. Run it with Debian's interpreter (it needs python3-gi,
gdk-pixbuf and gst-launch-1.0) from any folder; it rewrites the files in
place:
    /usr/bin/python3 tests/data/channels/make-pictures.py
"""
import os
import struct
import subprocess
import zlib

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def path(relative):
    full = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    return full


def pixbuf(width, height, rgb, border=None, border_width=0):
    picture = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, width, height)
    if border is not None:
        picture.fill(border << 8 | 0xFF)
        inner = picture.new_subpixbuf(border_width, border_width, width - 2 * border_width,
                                      height - 2 * border_width)
        inner.fill(rgb << 8 | 0xFF)
    else:
        picture.fill(rgb << 8 | 0xFF)
    return picture


def png(relative, width, height, rgb, **frame):
    pixbuf(width, height, rgb, **frame).savev(path(relative), "png", [], [])


def jpeg(relative, width, height, rgb):
    pixbuf(width, height, rgb).savev(path(relative), "jpeg", ["quality"], ["95"])


def gif(relative, size, colours, delay_cs):
    """An endlessly looping animation, one frame of each plain colour."""
    palette = b"".join(struct.pack("BBB", c >> 16, (c >> 8) & 0xFF, c & 0xFF) for c in colours)
    palette += b"\0" * (3 * 4 - len(palette))  # a table of 4 entries
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", size, size, 0xF1, 0, 0) + palette)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for index in range(len(colours)):
        out += b"\x21\xF9\x04\x04" + struct.pack("<H", delay_cs) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        out += b"\x02" + blocks(lzw_literals([index] * size * size))
    out += b"\x3B"
    with open(path(relative), "wb") as f:
        f.write(out)


def lzw_literals(indices):
    """LZW codes of minimum size 2 that never grow the table: a clear code
    before every two literals keeps every code 3 bits wide."""
    clear, end = 4, 5
    codes = []
    for n, index in enumerate(indices):
        if n % 2 == 0:
            codes.append(clear)
        codes.append(index)
    codes.append(end)
    bits, count, data = 0, 0, bytearray()
    for code in codes:
        bits |= code << count
        count += 3
        while count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits & 0xFF)
    return bytes(data)


def blocks(data):
    out = bytearray()
    for start in range(0, len(data), 255):
        chunk = data[start:start + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\0")


def woff(relative, sfnt_path):
    """The WOFF 1.0 form of a plain font file, tables compressed with zlib."""
    with open(sfnt_path, "rb") as f:
        sfnt = f.read()
    flavor, count = struct.unpack(">IH", sfnt[:6])
    entries = []
    for i in range(count):
        tag, checksum, offset, length = struct.unpack(">4sIII", sfnt[12 + 16 * i:28 + 16 * i])
        entries.append((tag, checksum, sfnt[offset:offset + length]))
    entries.sort()
    offset = 44 + 20 * count
    directory, tables = bytearray(), bytearray()
    for tag, checksum, data in entries:
        packed = zlib.compress(data, 9)
        if len(packed) >= len(data):
            packed = data
        directory += struct.pack(">4sIIII", tag, offset + len(tables), len(packed), len(data), checksum)
        tables += packed + b"\0" * (-len(packed) % 4)
    total_sfnt = 12 + 16 * count + sum((len(d) + 3) & ~3 for _, _, d in entries)
    header = struct.pack(">4sIIHHIHHIIIII", b"wOFF", flavor, 44 + len(directory) + len(tables), count, 0,
                         total_sfnt, 1, 0, 0, 0, 0, 0, 0)
    with open(path(relative), "wb") as f:
        f.write(header + directory + tables)


def film(relative, seconds, width, height, rgb):
    """An Ogg Theora film of one colour, 25 frames a second, without sound."""
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", "pattern=solid-color",
                    "foreground-color=0x%08X" % (0xFF000000 | rgb), "num-buffers=%d" % (seconds * 25), "!",
                    "video/x-raw,width=%d,height=%d,framerate=25/1" % (width, height), "!", "theoraenc", "!",
                    "oggmux", "!", "filesink", "location=" + path(relative)], check=True)


# Basics: the station's logo, framed in white.
png("Basics/media/Logo.png", 160, 80, 0x2E8B57, border=0xFFFFFF, border_width=4)

# Gallery: a wide and a tall picture, an animation and a drawing.
png("Gallery/Photos/Wide Harbour.png", 400, 100, 0xD03020)
jpeg("Gallery/Photos/tall_tower.JPG", 100, 400, 0x3050C0)
gif("Gallery/anim/blink.gif", 64, [0xFFFF00, 0x00FFFF], 40)

# Timetable: one icon for each kind of transport in the feed.
for name, colour in (("bus", 0xFF8C00), ("tram", 0x20B040), ("train", 0x2060E0), ("ferry", 0xC02080)):
    png("Timetable/data/icons/%s.png" % name, 48, 48, colour)

# Campus: the library's own picture, in the sub-channel's folder.
png("Campus/Library/Shelves.png", 120, 90, 0x8B4513)

# Markets: the trend badges the quotes name.
for name, colour in (("up", 0x00C853), ("down", 0xD50000), ("flat", 0x9E9E9E)):
    png("Markets/data/badges/%s.png" % name, 40, 40, colour)

# MenuBoard: the dishes' photos.
jpeg("MenuBoard/dishes/pancakes.jpg", 160, 120, 0xF4C430)
jpeg("MenuBoard/dishes/soup.jpg", 160, 120, 0x6B8E23)

# Typefaces: the serif face the channel brings, as a web font.
woff("Typefaces/fonts/Serif-Regular.woff", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf")

# Showreel: the welcome film, red, that ends its slide.
film("Showreel/Films/Welcome.ogv", 4, 320, 240, 0xE00000)

# Kiosk: the tour film, yellow, that a touch on its panel plays.
film("Kiosk/Films/Tour.ogv", 2, 320, 240, 0xE0E000)
