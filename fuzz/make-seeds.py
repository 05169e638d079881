#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets whose inputs have no file of their own to come
from (the same bytes every run): python3 fuzz/make-seeds.py [fuzz/corpus]

fuzz_channel_data         stored channels: raw, PackBits and zlib, 8, 16 and 32 bits, a keyed record
fuzz_psd_descriptor       action descriptors: a solid colour, a gradient, a pattern reference
fuzz_fill_blocks          the first two as fill layers' SoCo and GdFl blocks
fuzz_canvas_keyed_form    a pixel canvas as a document stores it
fuzz_alpha_channel_keyed_form  alpha channels, minimal and full
fuzz_layer_list           a page's layers: a pixel layer, and one inside a group
fuzz_color_gradient       a gradient's keyed form
fuzz_image_palette_files  an image palette's file (selector 0) and the palette list (selector 1)
fuzz_convolution_kernel_file  kernel files: the identity, one at every bound, one a byte short
fuzz_imageio_psd          flat PSD and PSB files of every colour mode and depth, with image resources
fuzz_psd_reader           layered RGB ones: a mask, a group, a hidden layer, 16-bit layers, a property list
fuzz_image_import         PDF documents of one page, upright and turned
fuzz_native_document      native documents: a pixel layer; deflated, filtered channels with a mask, a group and
                          16-bit pages
fuzz_psd_round_trip       the layered and flat PSD and PSB files of the two PSD readers above
"""
import datetime, os, plistlib, struct, sys, zlib

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
be16 = lambda v: struct.pack(">H", v & 0xFFFF)
be32 = lambda v: struct.pack(">I", v & 0xFFFFFFFF)


def put(target, name, data):
    folder = os.path.join(root, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def bplist(value):
    return plistlib.dumps(value, fmt=plistlib.FMT_BINARY, sort_keys=False)


# Stored channels: type byte (its value modulo 3: 0 8-bit, 1 16-bit, 2 float; 0x80 a keyed record), compression
# (0 none, 1 PackBits, 2 zlib), prediction (0 none … 4 Paeth), width, height, then the data.
def channel(kind, compression, prediction, w, h, body, counts=None):
    head = bytes([kind, compression, prediction]) + be32(w) + be32(h)
    return head + b"".join(be32(c) for c in (counts or [])) + body


plane8 = bytes((x * 37 + y * 11) & 0xFF for y in range(8) for x in range(8))
put("fuzz_channel_data", "raw-8bit-8x8", channel(0, 0, 0, 8, 8, plane8))
put("fuzz_channel_data", "zip-sub-8bit-8x8", channel(0, 2, 1, 8, 8, zlib.compress(plane8)))
rows = [b"\x07" + plane8[y * 8:(y + 1) * 8] for y in range(8)]  # PackBits literal runs
put("fuzz_channel_data", "rle-8bit-8x8", channel(0, 1, 0, 8, 8, b"".join(rows), [len(r) for r in rows]))
plane16 = b"".join(be16(v * 257) for v in plane8)
put("fuzz_channel_data", "zip-up-16bit-8x8", channel(1, 2, 2, 8, 8, zlib.compress(plane16)))
planef = b"".join(struct.pack(">f", v / 255.0) for v in plane8)
put("fuzz_channel_data", "zip-paeth-float-8x8", channel(2, 2, 4, 8, 8, zlib.compress(planef)))
put("fuzz_channel_data", "record-8bit-8x8",
    channel(0x81, 0, 0, 8, 8, bplist({"Compression": "Zip", "Data": zlib.compress(plane8), "Prediction": "Sub"})))


# Action descriptors: a class name (Unicode), a class ID, a count, then key, type, value.
def ustr(s):
    u = (s + "\0").encode("utf-16-be")
    return be32(len(u) // 2) + u


def key(k):
    return be32(0) + k if len(k) == 4 else be32(len(k)) + k


def descriptor(class_id, items):
    return ustr("") + key(class_id) + be32(len(items)) + b"".join(key(k) + v for k, v in items)


doub = lambda v: b"doub" + struct.pack(">d", v)
long_ = lambda v: b"long" + be32(v)
text = lambda s: b"TEXT" + ustr(s)
enum = lambda t, v: b"enum" + key(t) + key(v)
unit = lambda u, v: b"UntF" + u + struct.pack(">d", v)
objc = lambda class_id, items: b"Objc" + descriptor(class_id, items)
vlls = lambda values: b"VlLs" + be32(len(values)) + b"".join(values)

rgb = lambda r, g, b: objc(b"RGBC", [(b"Rd  ", doub(r)), (b"Grn ", doub(g)), (b"Bl  ", doub(b))])
solid = descriptor(b"null", [(b"Clr ", rgb(255.0, 128.0, 0.0))])
stop = lambda r, g, b, loc: objc(b"Clrt", [(b"Clr ", rgb(r, g, b)), (b"Type", enum(b"Clry", b"UsrS")),
                                            (b"Lctn", long_(loc)), (b"Mdpn", long_(50))])
tstop = lambda o, loc: objc(b"TrnS", [(b"Opct", unit(b"#Prc", o)), (b"Lctn", long_(loc)), (b"Mdpn", long_(50))])
gradient = objc(b"Grdn", [(b"Nm  ", text("Black, White")), (b"GrdF", enum(b"GrdF", b"CstS")),
                          (b"Intr", doub(4096.0)),
                          (b"Clrs", vlls([stop(0, 0, 0, 0), stop(255, 255, 255, 4096)])),
                          (b"Trns", vlls([tstop(100.0, 0), tstop(100.0, 4096)]))])
gradient_fill = descriptor(b"null", [(b"Angl", unit(b"#Ang", 90.0)), (b"Type", enum(b"GrdT", b"Lnr ")),
                                     (b"Grad", gradient)])
pattern = objc(b"Ptrn", [(b"Nm  ", text("Pattern")), (b"Idnt", text("5e1a3b7c-0000-4000-8000-000000000001"))])
pattern_fill = descriptor(b"null", [(b"Scl ", unit(b"#Prc", 100.0)), (b"Ptrn", pattern)])
for name, d in (("solid-color", solid), ("gradient-fill", gradient_fill), ("pattern-fill", pattern_fill)):
    put("fuzz_psd_descriptor", name, be32(16) + d)
# Fill blocks: the selector (0 SoCo, 1 GdFl, 2 PtFl), then the block: the descriptor version
# 16 and the descriptor.
put("fuzz_fill_blocks", "SoCo", bytes([0]) + be32(16) + solid)
put("fuzz_fill_blocks", "GdFl", bytes([1]) + be32(16) + gradient_fill)


# Keyed forms as documents store them.
rgba = bytes(v for _ in range(4 * 4) for v in (200, 100, 50, 255))
canvas = {
    "Pixel Buffer": {
        "Bit Depth": 8,
        "Channels": [{"Compression": "Zip", "Data": zlib.compress(rgba[i::4]), "Prediction": "Sub"} for i in range(4)],
        "Is Premultiplied": True,
        "Model": "RGB",
        "Size": [4, 4],
    },
    "Pixel Buffer Transform": {"Offset": [2.0, 3.0]},
}
put("fuzz_canvas_keyed_form", "pixel-4x4", bplist(canvas))
layer = {"Content": canvas, "Identifier": "0B5E3C1A-7D2F-4E6B-9A81-3C4D5E6F7A80", "Title": "Layer 1", "Type": "Pixel"}
put("fuzz_layer_list", "one-pixel-layer", bplist([layer]))
group = {"Identifier": "0B5E3C1A-7D2F-4E6B-9A81-3C4D5E6F7A81", "Title": "Group 1", "Type": "Group",
         "Layers": [dict(layer, Identifier="0B5E3C1A-7D2F-4E6B-9A81-3C4D5E6F7A82")]}
put("fuzz_layer_list", "layer-in-group", bplist([layer, group]))
put("fuzz_alpha_channel_keyed_form", "minimal", bplist({"Identifier": "0B5E3C1A-7D2F-4E6B-9A81-3C4D5E6F7A83",
                                                       "Content": {}}))
put("fuzz_alpha_channel_keyed_form", "full", bplist({"Identifier": "0B5E3C1A-7D2F-4E6B-9A81-3C4D5E6F7A84",
                                                    "Title": "Sky", "Locked": ["Position", "All Editing"],
                                                    "Content": {"Density": 0.5}, "Type": "Sky Matte"}))

put("fuzz_color_gradient", "opacity-stops", bplist({
    "Opacity Stops": [{"Opacity": 1.0, "Location": 0.0, "Midpoint": 0.5},
                      {"Opacity": 0.0, "Location": 1.0, "Midpoint": 0.5}],
    "Smoothness": 1.0,
}))

# Brushes as the brush library stores them: the default, one of every tip, sizes the reader
# refuses (0, NaN) or keeps (1e308), in binary and XML forms.
def brush_property(value, direction="Up"):
    return {"Value": value, "Pressure Factor": 0.0, "Pressure Direction": direction, "Jitter Factor": 0.0}


def colour_dynamics():
    return {"Pressure Factor": 0.0, "Pressure Direction": "Up", "Jitter Factor": 0.0}


def brush(tip, size=30.0):
    return {"Identifier": "Builtin.Brush.Default", "Title": "Builtin.Brush.Default", "Brush Tip": tip,
            "Size": brush_property(size), "Is Setting Size": False, "Hardness": brush_property(0.95, "Down"),
            "Opacity": brush_property(1.0), "Ink Flow": brush_property(1.0), "Spacing": {"Value": 0.15},
            "Scatter": {"Value": 0.0, "Pressure Factor": 0.0, "Pressure Direction": "Up", "Both Axes": False},
            "Angle": {"Value": 0.0, "Follow Direction": False, "Jitter Factor": 0.0},
            "Roundness": brush_property(1.0, "Down"), "Align To Pixels": False, "Color": [0.0, 0.0, 0.0],
            "Is Setting Color": False, "Hue Dynamics": colour_dynamics(), "Saturation Dynamics": colour_dynamics(),
            "Brightness Dynamics": colour_dynamics()}


round_tip = {"Type": "Computed", "Identifier": "Computed.Round"}
put("fuzz_brush_keyed_form", "default", bplist(brush(round_tip)))
put("fuzz_brush_keyed_form", "default-xml", plistlib.dumps(brush(round_tip), fmt=plistlib.FMT_XML, sort_keys=False))
for name in ("Round", "Square", "Triangle", "RoundedRect", "DotRow", "Bristles", "Clouds", "Graphite", "RoughRound"):
    put("fuzz_brush_keyed_form", "tip-" + name, bplist(brush({"Type": "Computed", "Identifier": "Computed." + name})))
grey = bytes((x * 60 + y * 20) & 0xFF for y in range(4) for x in range(4))
bitmap_tip = {"Type": "Bitmap", "Identifier": "6A1F2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
              "Pixel Buffer": {"Bit Depth": 8, "Channels": [{"Compression": "Zip", "Data": zlib.compress(grey),
                                                             "Prediction": "Sub"}],
                               "Is Premultiplied": True, "Model": "Monochrome", "Size": [4, 4]}}
put("fuzz_brush_keyed_form", "tip-Bitmap", bplist(brush(bitmap_tip)))
put("fuzz_brush_keyed_form", "tip-Bitmap-screen", bplist(brush(dict(bitmap_tip, **{"Coloration Mode": "Screen"}))))
for name, size in (("size-0", 0.0), ("size-nan", float("nan")), ("size-1e308", 1e308)):
    put("fuzz_brush_keyed_form", name, bplist(brush(round_tip, size)))


# Image palettes: the selector byte (0 a palette file, 1 the list), then the file.
palette_bitmap = {"Bit Depth": 8, "Channels": [{"Compression": "Zip", "Data": zlib.compress(rgba[i::4]),
                                               "Prediction": "Sub"} for i in range(4)],
                  "Is Premultiplied": True, "Model": "RGB", "Size": [4, 4]}
put("fuzz_image_palette_files", "palette-4x4", b"\0" + bplist({"Name": "Sunset", "Identifier":
    "0B5E3C1A-7D2F-4E6B-9A81-3C4D5E6F7A85", "Bitmap": palette_bitmap}))
put("fuzz_image_palette_files", "palette-no-name", b"\0" + bplist({"Identifier":
    "0B5E3C1A-7D2F-4E6B-9A81-3C4D5E6F7A86", "Bitmap": palette_bitmap}))
put("fuzz_image_palette_files", "list", b"\1" + bplist({"Custom": ["0B5E3C1A-7D2F-4E6B-9A81-3C4D5E6F7A85",
                                                                  "0B5E3C1A-7D2F-4E6B-9A81-3C4D5E6F7A86"]}))


def kernel_file(weights, scale, offset):
    return b"".join(be16(v) for v in list(weights) + [scale, offset])


identity_kernel = [0] * 12 + [1] + [0] * 12
put("fuzz_convolution_kernel_file", "identity.kernel", kernel_file(identity_kernel, 1, 0))
put("fuzz_convolution_kernel_file", "bounds.kernel", kernel_file([-999, 999] * 12 + [999], 9999, -9999))
put("fuzz_convolution_kernel_file", "short.kernel", kernel_file(identity_kernel, 1, 0)[:53])


# PSD and PSB files, a few samples a side: the header (version 2 for PSB), colour mode data,
# image resources, the layer and mask section, then the composite. Lengths in the layer and
# mask section and a layer's channel lengths are 8 bytes in PSB, as are the RLE row counts' 4.
def pad(data, n):
    return data + b"\0" * (-len(data) % n)


def packbits(row):
    out, i = b"", 0
    while i < len(row):
        run = 1
        while i + run < len(row) and run < 128 and row[i + run] == row[i]:
            run += 1
        if run > 1:
            out += bytes([257 - run, row[i]])
        else:
            j = i
            while j < len(row) and j - i < 128 and (j + 1 >= len(row) or row[j + 1] != row[j]):
                j += 1
            j = max(j, i + 1)
            out += bytes([j - i - 1]) + row[i:j]
            run = j - i
        i += run
    return out


def samples(w, h, depth, seed):
    if depth == 1:
        return bytes(((x * 7 + y * 3 + seed) & 0xFF) for y in range(h) for x in range((w + 7) // 8))
    if depth == 32:
        return b"".join(struct.pack(">f", ((x + y + seed) % 5) / 4.0) for y in range(h) for x in range(w))
    v = [((x * 37 + y * 11 + seed * 53) & 0xFF) for y in range(h) for x in range(w)]
    return bytes(v) if depth == 8 else b"".join(be16(s * 257) for s in v)


def row_bytes(w, depth):
    return (w + 7) // 8 if depth == 1 else w * depth // 8


# One channel's (or the composite's every channel's) data after the compression: 0 raw, 1 RLE
# (every row's count first), 2 zip, 3 zip of the rows' differences (8 and 16 bits).
def encoded(planes, w, h, depth, compression, psb):
    stride = row_bytes(w, depth)
    rows = [p[y * stride:(y + 1) * stride] for p in planes for y in range(h)]
    if compression == 0:
        return be16(0) + b"".join(planes)
    if compression == 1:
        packed = [packbits(r) for r in rows]
        count = be32 if psb else be16
        return be16(1) + b"".join(count(len(r)) for r in packed) + b"".join(packed)
    if compression == 3:
        def delta(r):
            if depth == 16:
                v = [int.from_bytes(r[i:i + 2], "big") for i in range(0, len(r), 2)]
                return b"".join(be16(v[i] - (v[i - 1] if i else 0)) for i in range(len(v)))
            return bytes((r[i] - (r[i - 1] if i else 0)) & 0xFF for i in range(len(r)))
        rows = [delta(r) for r in rows]
    return be16(compression) + zlib.compress(b"".join(rows))


def tagged(key, data, psb=False, long_key=False):
    return b"8BIM" + key + (struct.pack(">Q", len(data)) if psb and long_key else be32(len(data))) + data


def unicode_name(name):
    return pad(be32(len(name)) + name.encode("utf-16-be"), 4)


# A layer: its bounds, its channels (id → plane), its name and tagged blocks, an optional mask.
def layer(rect, channels, name, blocks=b"", mask=None, opacity=255, flags=0, compression=1):
    return {"rect": rect, "channels": channels, "name": name, "blocks": blocks, "mask": mask,
            "opacity": opacity, "flags": flags, "compression": compression}


def layer_info(layers, depth, psb, merged_alpha):
    records, data = b"", b""
    for l in layers:
        top, left, bottom, right = l["rect"]
        w, h = right - left, bottom - top
        channel_data = []
        for cid, plane in l["channels"]:
            cw, ch = (w, h) if cid != -2 else (l["mask"][3] - l["mask"][1], l["mask"][2] - l["mask"][0])
            channel_data.append((cid, encoded([plane], cw, ch, depth, l["compression"], psb) if cw * ch else be16(0)))
        records += b"".join(struct.pack(">i", v) for v in l["rect"]) + be16(len(channel_data))
        for cid, d in channel_data:
            records += struct.pack(">h", cid) + (struct.pack(">Q", len(d)) if psb else be32(len(d)))
        mask = b"" if l["mask"] is None else b"".join(struct.pack(">i", v) for v in l["mask"]) + bytes([0, 0, 0, 0])
        extra = be32(len(mask)) + mask + be32(0) + pad(bytes([len(l["name"])]) + l["name"].encode(), 4)
        extra += tagged(b"luni", unicode_name(l["name"])) + l["blocks"]
        records += b"8BIM" + b"norm" + bytes([l["opacity"], 0, l["flags"], 0]) + be32(len(extra)) + extra
        data += b"".join(d for _, d in channel_data)
    count = -len(layers) if merged_alpha else len(layers)
    return pad(struct.pack(">h", count) + records + data, 2)


def resource(rid, data, name=b""):
    return b"8BIM" + be16(rid) + pad(bytes([len(name)]) + name, 2) + be32(len(data)) + pad(data, 2)


def psd(mode, depth, w, h, planes, resources=b"", layers=(), psb=False, compression=1, colour_data=b"",
        merged_alpha=False, section_blocks=b""):
    length = (lambda n: struct.pack(">Q", n)) if psb else be32
    head = b"8BPS" + be16(2 if psb else 1) + b"\0" * 6 + be16(len(planes)) + be32(h) + be32(w) + be16(depth)
    head += be16(mode) + be32(len(colour_data)) + colour_data + be32(len(resources)) + resources
    info = b""
    if layers and depth == 8:
        info = layer_info(layers, depth, psb, merged_alpha)
    elif layers:
        section_blocks = tagged(b"Lr16" if depth == 16 else b"Lr32", pad(layer_info(layers, depth, psb, merged_alpha), 4),
                                psb, True) + section_blocks
    section = (length(len(info)) + info if info else length(0)) + be32(0) + section_blocks
    return head + length(len(section)) + section + encoded(planes, w, h, depth, compression, psb)


def resolution(dpi):
    return be32(dpi << 16) + be16(1) + be16(1) + be32(dpi << 16) + be16(1) + be16(1)


seeds = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(seeds, "corpus", "fuzz_imageio_xmp", "headline-and-gps.xmp"), "rb") as f:
    xmp = f.read()
with open(os.path.join(seeds, "corpus", "fuzz_icc_profile", "Gray.icc"), "rb") as f:
    grey_icc = f.read()
# EXIF as the resource holds it: a TIFF header and one IFD with the orientation (6) and a date.
exif = b"MM\0\x2a" + be32(8) + be16(2) + be16(0x0112) + be16(3) + be32(1) + be16(6) + be16(0)
exif += be16(0x0132) + be16(2) + be32(20) + be32(38) + be32(0) + b"2026:01:02 03:04:05\0"
iptc = b"\x1c\x02\x00" + be16(2) + be16(4) + b"\x1c\x02\x69" + be16(8) + b"Headline"
rgb = [samples(6, 4, 8, s) for s in range(3)]
metadata = resource(1005, resolution(144)) + resource(1060, xmp) + resource(1058, exif) + resource(1028, iptc)
put("fuzz_imageio_psd", "rgb8-rle-metadata.psd", psd(3, 8, 6, 4, rgb, metadata))
put("fuzz_imageio_psd", "grey16-icc-raw.psd",
    psd(1, 16, 5, 3, [samples(5, 3, 16, 1)], resource(1039, grey_icc) + resource(1005, resolution(300), b"res"),
        compression=0))
put("fuzz_imageio_psd", "cmyk8-alpha.psb", psd(4, 8, 4, 4, [samples(4, 4, 8, s) for s in range(5)],
                                                resource(1005, resolution(72)), psb=True))
put("fuzz_imageio_psd", "lab32-zip.psd", psd(9, 32, 3, 2, [samples(3, 2, 32, s) for s in range(3)], compression=2))
put("fuzz_imageio_psd", "indexed-palette.psd", psd(2, 8, 4, 2, [samples(4, 2, 8, 0)],
                                                   colour_data=bytes(i % 256 for i in range(768))))
put("fuzz_imageio_psd", "bitmap1.psd", psd(0, 1, 12, 3, [samples(12, 3, 1, 0)], compression=0))

# Layered files for the PSD reader and the document import: a pixel layer with a mask, a
# group holding a hidden layer, 16-bit layers in their "Lr16" block, a PSB, a document
# property list.
alpha = bytes(255 if (x + y) % 3 else 0 for y in range(4) for x in range(6))
pixel = layer((0, 0, 4, 6), [(-1, alpha)] + list(enumerate(rgb)), "Pixel",
              tagged(b"lyid", be32(7)), mask=(1, 1, 3, 4), opacity=200)
pixel["channels"].append((-2, bytes([0, 128, 255] * 2)))
divider = layer((0, 0, 0, 0), [(c, b"") for c in (-1, 0, 1, 2)], "</Layer group>", tagged(b"lsct", be32(3)))
hidden = layer((1, 2, 3, 5), [(c, samples(3, 2, 8, c + 5)) for c in (-1, 0, 1, 2)], "Hidden", flags=2,
               compression=2)
group = layer((0, 0, 0, 0), [(c, b"") for c in (-1, 0, 1, 2)], "Group",
              tagged(b"lsct", be32(1) + b"8BIM" + b"pass"))
composite = rgb + [alpha]
put("fuzz_psd_reader", "rgb8-mask-group.psd", psd(3, 8, 6, 4, composite, metadata, [pixel, divider, hidden, group],
                                                  merged_alpha=True))
put("fuzz_psd_reader", "rgb8-group.psb", psd(3, 8, 6, 4, composite, resource(1005, resolution(72)),
                                             [divider, hidden, group], psb=True, merged_alpha=True))
rgb16 = [samples(5, 3, 16, s) for s in range(4)]
put("fuzz_psd_reader", "rgb16-lr16.psd",
    psd(3, 16, 5, 3, rgb16, layers=[layer((0, 0, 3, 5), [(-1, rgb16[3])] + list(enumerate(rgb16[:3])), "Deep",
                                          compression=3)], compression=0, merged_alpha=True))
properties = plistlib.dumps({"Layers": [{"Identifier": 7, "Selected": True}]}, fmt=plistlib.FMT_XML)
put("fuzz_psd_reader", "rgb8-zip-plst.psd", psd(3, 8, 6, 4, rgb, layers=[dict(pixel, compression=3)],
                                               section_blocks=tagged(b"plst", pad(properties, 4),
                                                                                    long_key=True)))

# The round trip reads and writes the same files: every layered and flat one above.
for target in ("fuzz_psd_reader", "fuzz_imageio_psd"):
    for name in sorted(os.listdir(os.path.join(root, target))):
        with open(os.path.join(root, target, name), "rb") as f:
            put("fuzz_psd_round_trip", name, f.read())


# PDF documents: one page, one turned a quarter; the cross-reference table's offsets are the
# objects' own.
def pdf(page_extra):
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] " + page_extra + b"/Contents 4 0 R >>"]
    content = b"1 0 0 rg 5 5 20 10 re f"
    objects.append(b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"\nendstream")
    out, offsets = b"%PDF-1.4\n", []
    for i, o in enumerate(objects, 1):
        offsets.append(len(out))
        out += str(i).encode() + b" 0 obj\n" + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 " + str(len(objects) + 1).encode() + b"\n0000000000 65535 f \n"
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size " + str(len(objects) + 1).encode() + b" /Root 1 0 R >>\nstartxref\n"
    return out + str(xref).encode() + b"\n%%EOF\n"


put("fuzz_image_import", "one-page.pdf", pdf(b""))
put("fuzz_image_import", "turned-page.pdf", pdf(b"/Rotate 90 "))


# Native documents: a binary property list of pages, each with its layers; a pixel layer's
# channels are planes of big-endian samples, plain or deflated after a prediction filter.
def sub_filtered(plane, w, h, sample):
    out = bytearray()
    for y in range(h):
        row = plane[y * w * sample:(y + 1) * w * sample]
        out += row[:sample] + bytes((row[i] - row[i - sample]) & 0xFF for i in range(sample, len(row)))
    return bytes(out)


def channels(w, h, depth, count, deflated, seed=0):
    sample = depth // 8
    result = []
    for c in range(count):
        plane = bytes(((x * 29 + y * 13 + c * 71 + seed) & 0xFF) if c < 3 else 255
                      for y in range(h) for x in range(w) for _ in range(sample))
        if deflated:
            result.append({"Compression": "Zip", "Data": zlib.compress(sub_filtered(plane, w, h, sample)),
                           "Prediction": "Sub"})
        else:
            result.append({"Compression": "None", "Data": plane})
    return result


def pixel_buffer(w, h, depth=8, model="RGB", deflated=False, seed=0):
    count = 4 if model == "RGB" else 1
    buffer = {"Bit Depth": depth, "Channels": channels(w, h, depth, count, deflated, seed), "Model": model,
              "Size": [w, h]}
    if model == "RGB":
        buffer["Is Premultiplied"] = True
    return buffer


def page(identifier, w, h, layers, depth=8):
    return {"Custom Background Color": [0.0, 1.0, 0.0], "Depth": depth, "Extent": [[0.0, 0.0], [float(w), float(h)]],
            "Identifier": identifier, "Layers": layers, "Page Background": "Transparent", "Resolution": 72.0}


def document(pages):
    return bplist({"Creation Date": datetime.datetime(2026, 1, 2, 3, 4, 5), "Creator Application": "$null",
                   "Pages": pages, "Type": "Image Document", "Version": "1.0"})


uuid = lambda n: "00000000-0000-4000-8000-%012X" % n
put("fuzz_native_document", "one-pixel-layer.corvalo",
    document([page(uuid(1), 4, 3, [{"Content": {"Pixel Buffer": pixel_buffer(4, 3)}, "Identifier": uuid(2),
                                    "Type": "Pixel"}])]))
masked = {"Content": {"Pixel Buffer": pixel_buffer(8, 4, deflated=True), "Pixel Buffer Transform": {"Offset": [0.0, 2.0]}},
          "Identifier": uuid(4), "Mask": {"Background Color": [0.0], "Density": 0.5,
                                          "Pixel Buffer": pixel_buffer(4, 4, model="Monochrome", deflated=True),
                                          "Pixel Buffer Transform": {"Offset": [4.0, 0.0]}},
          "Mask Is Turned On": True, "Title": "Masked", "Type": "Pixel"}
background = {"Content": {"Pixel Buffer": pixel_buffer(8, 6, deflated=True, seed=5)}, "Identifier": uuid(5),
              "Locked": ["Transparency", "Position"], "Title": "Background", "Type": "Pixel"}
put("fuzz_native_document", "mask-and-group.corvalo",
    document([page(uuid(3), 8, 6, [background, masked,
                                   {"Identifier": uuid(6), "Is Expanded": True, "Title": "Group", "Type": "Group"}])]))
put("fuzz_native_document", "two-pages-16bit.corvalo",
    document([page(uuid(7), 5, 3, [{"Content": {"Pixel Buffer": pixel_buffer(5, 3, depth=16, deflated=True)},
                                    "Identifier": uuid(8), "Type": "Pixel"}], depth=16),
              page(uuid(9), 3, 2, [{"Content": {"Pixel Buffer": pixel_buffer(3, 2)}, "Identifier": uuid(10),
                                    "Type": "Pixel"}])]))
