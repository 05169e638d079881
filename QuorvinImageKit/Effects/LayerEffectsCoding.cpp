#include "QuorvinImageKit/Effects/LayerEffects.hpp"

namespace qik {

void LayerEffects::encode(fnd::Encoder& encoder) const {
    if (m_storedForm) {
        encoder.singleValueContainer().encode(*m_storedForm);
    }
}

std::shared_ptr<LayerEffects> LayerEffects::decode(const fnd::Decoder& decoder) {
    // A record of effects is a dictionary; anything else is the decoder's type error.
    (void)decoder.container();
    auto effects = make();
    effects->m_storedForm = decoder.storedValue();
    return effects;
}

} // namespace qik
