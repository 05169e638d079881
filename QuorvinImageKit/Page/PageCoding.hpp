// Pages inside keyed forms: a page held by shared_ptr reads and writes itself.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

namespace qik {

// The patterns that the page's layers use, by identifier (the first layer naming one keeps it).
[[nodiscard]] PatternTable usedPatterns(const Page& page);

} // namespace qik

namespace fnd {

template <>
struct Coding<std::shared_ptr<qik::Page>> {
    static void encode(Encoder& encoder, const std::shared_ptr<qik::Page>& page) { page->encode(encoder); }
    static std::shared_ptr<qik::Page> decode(const Decoder& decoder) { return qik::Page::decode(decoder); }
};

} // namespace fnd
