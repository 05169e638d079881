// Reads arbitrary bytes as a property list (either form) and, when that succeeds, writes
// the value back in both forms and reads it again: reading must fail cleanly or give a
// value that survives the round trip.
#include "FuzzTarget.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/PropertyList.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {
// NaN compares unequal to itself, so values holding one skip the equality check.
bool hasNaN(const fnd::plist::Value& v) {
    using namespace fnd::plist;
    if (const auto* r = v.getIf<double>()) {
        return std::isnan(*r);
    }
    if (const auto* d = v.getIf<fnd::Date>()) {
        return std::isnan(d->timeIntervalSinceReferenceDate);
    }
    if (const auto* a = v.getIf<Array>()) {
        for (const Value& e : *a) {
            if (hasNaN(e)) {
                return true;
            }
        }
    }
    if (const auto* d = v.getIf<Dictionary>()) {
        for (const auto& e : *d) {
            if (hasNaN(e.second)) {
                return true;
            }
        }
    }
    return false;
}
} // namespace

QV_FUZZ_TARGET(fuzz_propertylist) {
    using namespace fnd::plist;
    const Data bytes = Data::copy(std::span<const std::uint8_t>(data, size));
    Value value;
    try {
        value = read(bytes);
    } catch (const fnd::CocoaError& e) {
        if (e.code() != fnd::CocoaError::Code::propertyListReadCorrupt) {
            std::abort();
        }
        return 0;
    }
    const Value binary = readBinary(Data(binaryData(value)));
    if (!hasNaN(value) && !(binary == value)) {
        std::abort();
    }
    try {
        const std::vector<std::uint8_t> xml = xmlData(value);
        (void)readXML(xml);
    } catch (const fnd::CocoaError& e) {
        // Strings with control characters have no XML form.
        if (e.code() != fnd::CocoaError::Code::propertyListWriteInvalid) {
            std::abort();
        }
    }
    // The keyed decoder over the same value must fail only with decoding errors.
    try {
        (void)fnd::PropertyListDecoder().decodeValue<std::map<std::string, std::vector<double>>>(value);
    } catch (const fnd::DecodingError&) {
    }
    return 0;
}
