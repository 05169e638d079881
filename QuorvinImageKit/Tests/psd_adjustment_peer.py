"""Reads a PSD file the editor wrote with psd-tools, an independent reader, and prints what it
makes of the "phfl", "blwh", "mixr" and "grdm" blocks of every layer, one line a block, so
that the test compares them with the values the filters hold:
  phfl <version> <colour space> <c1> <c2> <c3> <density> <luminosity>
  blwh <Rd> <Grn> <Bl> <Cyn> <Mgnt> <Yllw> <useTint> <tint red> <tint green> <tint blue>
  mixr <version> <monochrome> <first record's five values> <bytes after it>
  grdm <version> <reversed> <name> <colour stops as location/midpoint/r/g/b> <opacity stops as
       location/midpoint/opacity> <expansion> <interpolation> <length> <mode> <roughness>
       <colour model> <maximum colour>
or 'error <message>' when the file cannot be read."""
import sys

from psd_tools import PSDImage
from psd_tools.constants import Tag


def descriptor_value(descriptor, key):
    for k, v in descriptor.items():
        name = getattr(k, 'value', k)
        if isinstance(name, bytes):
            name = name.decode('latin-1')
        if str(name).strip("'b") == key or name == key:
            return v
    return None


def number(value):
    return int(value) if hasattr(value, '__int__') else value


def main(path):
    try:
        psd = PSDImage.open(path)
    except Exception as error:  # the test prints it
        print('error', error)
        return
    for layer in psd.descendants():
        blocks = layer.tagged_blocks
        if blocks is None:
            continue
        photo = blocks.get_data(Tag.PHOTO_FILTER)
        if photo is not None:
            c = photo.color_components
            print('phfl', photo.version, photo.color_space, c[0], c[1], c[2], photo.density, photo.luminosity)
        bw = blocks.get_data(Tag.BLACK_AND_WHITE)
        if bw is not None:
            values = [number(descriptor_value(bw, k)) for k in ('Rd  ', 'Grn ', 'Bl  ', 'Cyn ', 'Mgnt', 'Yllw')]
            tint = descriptor_value(bw, 'tintColor')
            rgb = [float(descriptor_value(tint, k)) for k in ('Rd  ', 'Grn ', 'Bl  ')]
            print('blwh', *values, int(bool(descriptor_value(bw, 'useTint'))), *('%.2f' % v for v in rgb))
        mixer = blocks.get_data(Tag.CHANNEL_MIXER)
        if mixer is not None:
            print('mixr', mixer.version, mixer.monochrome, *mixer.data, len(mixer.unknown))
        gradient = blocks.get_data(Tag.GRADIENT_MAP)
        if gradient is not None:
            colors = ['%d/%d/%d/%d/%d' % (s.location, s.midpoint, s.color[0], s.color[1], s.color[2])
                      for s in gradient.color_stops]
            opacities = ['%d/%d/%d' % (s.location, s.midpoint, s.opacity) for s in gradient.transparency_stops]
            print('grdm', gradient.version, gradient.is_reversed, gradient.name.rstrip('\0'), *colors, *opacities,
                  gradient.expansion, gradient.interpolation, gradient.length, gradient.mode, gradient.roughness,
                  gradient.color_model, gradient.maximum_color[0])


if __name__ == '__main__':
    main(sys.argv[1])
