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
"""
import os, plistlib, struct, sys, zlib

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
