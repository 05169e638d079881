// XMP packets: parsing, serialising again and the path operations on what was parsed.
#include "FuzzTarget.hpp"
#include "Platform/imageio/Metadata.hpp"

#include <cstddef>
#include <cstdint>

QV_FUZZ_TARGET(fuzz_imageio_xmp) {
    auto m = imageio::Metadata::fromXMPData({data, size});
    if (!m) {
        return 0;
    }
    (void)m->xmpPacket();
    (void)m->exifBlock();
    (void)m->iptcBlock();
    for (const auto& t : m->tags()) {
        if (auto p = t.path()) {
            (void)m->removeTagWithPath(*p);
        }
    }
    return 0;
}
