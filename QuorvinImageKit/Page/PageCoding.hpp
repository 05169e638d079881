// Pages inside keyed forms: a page held by shared_ptr reads and writes itself.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

namespace fnd {

template <>
struct Coding<std::shared_ptr<qik::Page>> {
    static void encode(Encoder& encoder, const std::shared_ptr<qik::Page>& page) { page->encode(encoder); }
    static std::shared_ptr<qik::Page> decode(const Decoder& decoder) { return qik::Page::decode(decoder); }
};

} // namespace fnd
