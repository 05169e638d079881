"""Reads PSD files the editor wrote with psd-tools, an independent reader, and writes what
it makes of each into a folder: the stored composite (composite()) and the composite of the
layers (composite(ignore_preview=True)), both over white as raw 8-bit RGB, and the decoded
channels of every fill layer record. Takes the folder, then the files; prints one line per
finding, so one process serves a whole batch:
  ok <file> <width> <height> | error <file> <message>
  image <file> stored|layers <path>  (or: failed <file> stored|layers <message>)
  fill <file> <record index> <left> <top> <right> <bottom> <depth> <path>
A fill's file holds the planes of channels -1, 0, 1, 2 in that order, big-endian samples."""
import os
import sys
import traceback

from PIL import Image
from psd_tools import PSDImage

FILL_KEYS = (b'SoCo', b'GdFl', b'PtFl')


def over_white(image):
    image = image.convert('RGBA')
    white = Image.new('RGBA', image.size, (255, 255, 255, 255))
    return Image.alpha_composite(white, image).convert('RGB')


def block_keys(record):
    keys = set()
    for key in record.tagged_blocks.keys():
        value = getattr(key, 'value', key)
        keys.add(value if isinstance(value, bytes) else str(value).encode())
    return keys


def fill_planes(psd, folder, name):
    info = psd._record.layer_and_mask_information.layer_info
    header = psd._record.header
    holder = info
    records = list(info.layer_records) if info is not None and info.layer_records else []
    blocks = psd._record.layer_and_mask_information.tagged_blocks
    if blocks is not None:
        for block in blocks.values():
            key = getattr(getattr(block, 'key', None), 'value', None)
            if key in (b'Lr16', b'Lr32') and block.data is not None:
                records = list(block.data.layer_records)
                holder = block.data
    for index, record in enumerate(records):
        if not (block_keys(record) & set(FILL_KEYS)):
            continue
        width, height = record.right - record.left, record.bottom - record.top
        data = b''
        if width > 0 and height > 0:
            by_id = {int(c.id): j for j, c in enumerate(record.channel_info)}
            for cid in (-1, 0, 1, 2):
                if cid in by_id:
                    data += holder.channel_image_data[index][by_id[cid]].get_data(
                        width, height, header.depth, header.version)
        path = os.path.join(folder, '%s-fill%d.raw' % (name, index))
        with open(path, 'wb') as out:
            out.write(data)
        print('fill', name, index, record.left, record.top, record.right, record.bottom, header.depth, path)


def main():
    folder = sys.argv[1]
    for path in sys.argv[2:]:
        name = os.path.basename(path)
        try:
            psd = PSDImage.open(path)
        except Exception as e:  # noqa: BLE001 - any failure of the reader is a finding
            print('error', name, repr(e).replace('\n', ' '))
            continue
        print('ok', name, psd.width, psd.height)
        for kind, ignore in (('stored', False), ('layers', True)):
            try:
                image = psd.composite(ignore_preview=ignore)
                if image is None:
                    raise ValueError('no image')
                image = over_white(image)
                out = os.path.join(folder, '%s-%s.raw' % (name, kind))
                with open(out, 'wb') as f:
                    f.write(image.tobytes())
                print('image', name, kind, out)
            except Exception as e:  # noqa: BLE001
                message = traceback.format_exception_only(type(e), e)[-1].strip().replace('\n', ' ')
                print('failed', name, kind, message)
        try:
            fill_planes(psd, folder, name)
        except Exception as e:  # noqa: BLE001
            print('failed', name, 'fills', repr(e).replace('\n', ' '))
        sys.stdout.flush()


if __name__ == '__main__':
    main()
