// Reads a top-level action descriptor from memory, as the readers of effects, fills,
// adjustments and artboards do, and converts what the framework maps. A PSDError is a clean
// refusal. A descriptor that reads must write (or refuse with a PSDError) and its bytes must
// read back and write again to the same bytes; anything else (a crash, a sanitizer report,
// another exception, a timeout, an out-of-memory, a changed second pass) is a finding. Run
// with -close_fd_mask=1: the reader writes one diagnostic line per item.
#include "FuzzTarget.hpp"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/BlendModeDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/GradientDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/RectDescriptor.hpp"

namespace {

void convert(const qio::PSDDescriptor& d);

void convertValue(const qio::PSDDescriptorPropertyValue& v) {
    if (const auto* child = v.as<std::shared_ptr<qio::PSDDescriptor>>()) {
        convert(**child);
    } else if (const auto* list = v.as<qio::PSDDescriptorList>()) {
        for (const auto& element : *list) {
            convertValue(element);
        }
    } else if (const auto* e = v.as<qio::PSDEnumerated>()) {
        (void)qio::blendModeForPSDEnum(*e);
    }
}

// Every mapping on every descriptor of the tree; a gradient that reads must also write.
void convert(const qio::PSDDescriptor& d) {
    try {
        (void)qio::pixelFromPSDDescriptor<qic::PixelRGBA32>(d);
    } catch (const qio::PSDError&) {
    }
    try {
        (void)qio::macRectFromPSDDescriptor(d);
    } catch (const qio::PSDError&) {
    }
    try {
        (void)qio::psdDescriptor(qio::colorGradientFromPSDDescriptor(d))->data();
    } catch (const qio::PSDError&) {
    }
    for (const auto& [key, value] : d.properties()) {
        convertValue(value);
    }
}

std::vector<std::uint8_t> readAndWrite(const std::vector<std::uint8_t>& bytes) {
    qio::PSDScanner scanner(bytes);
    qio::PSDDescriptor descriptor;
    descriptor.read(scanner, false);
    return descriptor.data();
}

} // namespace

QV_FUZZ_TARGET(fuzz_psd_descriptor) {
    const std::vector<std::uint8_t> input(data, data + size);
    qio::PSDDescriptor descriptor;
    try {
        qio::PSDScanner scanner(input);
        descriptor.read(scanner, false);
    } catch (const qio::PSDError&) {
        return 0;
    }
    convert(descriptor);
    std::vector<std::uint8_t> written;
    try {
        written = descriptor.data();
    } catch (const qio::PSDError&) {
        // Content the byte form cannot hold, such as an empty text identifier.
        return 0;
    }
    if (readAndWrite(written) != written) {
        std::abort();
    }
    return 0;
}
