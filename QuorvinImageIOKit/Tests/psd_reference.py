"""Dumps the structure of every PSD/PSB file below a folder as read by psd-tools, an
independent reader, one record per line, for the corpus test to compare against. With a
second folder, also writes each file's composite as psd-tools renders it (topil) into that
folder as raw 8-bit samples, one line "topil <file> <mode> <width> <height>" each."""
import os
import sys
import zlib

from psd_tools import PSDImage


def plane(kind, index, data):
    """One decoded plane of big-endian samples, by its CRC-32 and length."""
    print('plane', kind, index, '%08x' % (zlib.crc32(data) & 0xFFFFFFFF), len(data))


def layer_records(record):
    info = record.layer_and_mask_information.layer_info
    records = list(info.layer_records) if info is not None and info.layer_records else []
    count = info.layer_count if info is not None else 0
    holder = info
    blocks = record.layer_and_mask_information.tagged_blocks
    if blocks is not None:
        for key in (b'Lr16', b'Lr32', b'Layr'):
            for block in blocks.values() if hasattr(blocks, 'values') else []:
                # Keys psd-tools does not know stay plain bytes.
                block_key = getattr(getattr(block, 'key', None), 'value', getattr(block, 'key', None))
                if block_key == key and block.data is not None:
                    records = list(block.data.layer_records)
                    count = block.data.layer_count
                    holder = block.data
    return count, records, holder


def layer_planes(r, holder, index, header):
    """The decoded planes of a layer's colour, transparency and user mask channels."""
    if holder is None or holder.channel_image_data is None:
        return
    datas = holder.channel_image_data[index]
    for j, c in enumerate(r.channel_info):
        cid = int(c.id)
        if cid >= -1:
            width, height = r.right - r.left, r.bottom - r.top
        elif cid == -2 and r.mask_data is not None:
            m = r.mask_data
            width, height = m.right - m.left, m.bottom - m.top
        else:
            continue
        if width <= 0 or height <= 0:
            continue
        try:
            data = datas[j].get_data(width, height, header.depth, header.version)
        except Exception:  # noqa: BLE001 - a channel this reader cannot decode
            continue
        plane('layer%d' % index, j, data)


# Larger composites take psd-tools long to render; their samples are compared exactly as
# planes all the same.
RENDERED_PIXELS_LIMIT = 1000000


def save_composite(psd, path, out, index):
    """The composite as psd-tools makes a picture of it, without colour management."""
    if psd.width * psd.height > RENDERED_PIXELS_LIMIT:
        return
    try:
        image = psd.topil(apply_icc=False)
    except Exception:  # noqa: BLE001 - no composite this reader can render
        return
    if image is None or image.mode not in ('RGB', 'RGBA'):
        return
    target = os.path.join(out, '%d.raw' % index)
    with open(target, 'wb') as f:
        f.write(image.tobytes())
    print('topil', target, image.mode, image.width, image.height)


def main(root, out=None):
    index = 0
    for folder, _, names in sorted(os.walk(root)):
        for name in sorted(names):
            if not name.endswith(('.psd', '.psb')):
                continue
            path = os.path.join(folder, name)
            try:
                psd = PSDImage.open(path)
            except Exception as error:  # noqa: BLE001 - the reader refused it
                print('file', os.path.relpath(path, root), 'unreadable', type(error).__name__)
                continue
            header = psd._record.header
            print('file', os.path.relpath(path, root))
            print('header', header.version, header.channels, header.height, header.width, header.depth,
                  int(header.color_mode))
            resources = psd._record.image_resources
            if 1060 in resources:
                print('xmp')
            if 1039 in resources:
                plane('icc', 0, resources[1039].data)
            try:
                composite = psd._record.image_data.get_data(header)
                print('composite', 'ok')
                for i, data in enumerate(composite):
                    plane('composite', i, data)
            except Exception:  # noqa: BLE001 - the file's image data is damaged
                print('composite', 'damaged')
            if out is not None:
                index += 1
                save_composite(psd, path, out, index)
            try:
                count, records, holder = layer_records(psd._record)
            except Exception:  # noqa: BLE001
                continue
            print('layers', count, len(records))
            for r in records:
                name = r.name
                blocks = r.tagged_blocks
                if blocks is not None:
                    uni = blocks.get_data(b'luni') if hasattr(blocks, 'get_data') else None
                    if uni is not None:
                        name = str(uni)
                blend = r.blend_mode.value.decode('latin-1')
                if blocks is not None and hasattr(blocks, 'get_data'):
                    section = blocks.get_data(b'lsct')
                    if section is not None and getattr(section, 'blend_mode', None) is not None:
                        blend = section.blend_mode.value.decode('latin-1')
                channels = ','.join('%d:%d' % (int(c.id), c.length) for c in r.channel_info)
                print('layer', r.top, r.left, r.bottom, r.right, blend.encode('latin-1').hex(), r.opacity,
                      channels or '-', name.encode('utf-8').hex() or '-')
                layer_planes(r, holder, records.index(r), header)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
