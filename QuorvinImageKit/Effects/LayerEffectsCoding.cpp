// Keyed form of an effects stack: one entry per slot or list that holds anything, each
// effect its own dictionary (a list an array of them), and "Is Turned On" false while the
// stack is switched off (absent reads on, as documents without the key always did).
#include "QuorvinImageKit/Effects/LayerEffects.hpp"

namespace qik {

namespace {

// Writes a stack into a keyed container and builds one back from it, both sides sharing the keys
// below. Encoding skips empty slots and lists, so a missing key means no such effect. Decoding
// starts from a fresh stack, fills its members directly, attaches each effect as it arrives, and
// brings the settings that depend on several effects up to date once, at the end.
constexpr std::string_view kLayerEffectsIsTurnedOnKey = "Is Turned On";
constexpr std::string_view kBevelKey = "Bevel";
constexpr std::string_view kStrokeKey = "Stroke";
constexpr std::string_view kInnerShadowKey = "Inner Shadow";
constexpr std::string_view kInnerGlowKey = "Inner Glow";
constexpr std::string_view kSatinKey = "Satin";
constexpr std::string_view kFillOverlayKey = "Fill Overlay";
constexpr std::string_view kOuterGlowKey = "Outer Glow";
constexpr std::string_view kDropShadowKey = "Drop Shadow";

// One effect as the keyed coder sees it.
struct EffectForm {
    // A reference, not a share: the form must not outlive the effect, so forms are made as
    // temporaries inside the encode call.
    const LayerEffect& effect;
    void encode(fnd::Encoder& encoder) const { effect.encode(encoder); }
};

// Keeps the list's order, index 0 first; a null entry is not allowed, as every pointer is
// dereferenced.
template <typename T>
std::vector<EffectForm> forms(const std::vector<std::shared_ptr<T>>& list) {
    std::vector<EffectForm> result;
    for (const auto& effect : list) {
        result.push_back({*effect});
    }
    return result;
}

template <typename Decode>
auto decodeList(const fnd::KeyedDecodingContainer& c, std::string_view key, Decode decode) {
    auto list = c.nestedUnkeyedContainer(key);
    // The operand of decltype is not evaluated, so naming the decoder here takes no element from
    // the list.
    std::vector<decltype(decode(list.decoder()))> result;
    while (!list.isAtEnd()) {
        result.push_back(decode(list.decoder()));
    }
    return result;
}

} // namespace

void LayerEffects::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    if (!m_isTurnedOn) {
        c.encode(kLayerEffectsIsTurnedOnKey, false);
    }
    if (m_emboss) {
        c.encode(kBevelKey, EffectForm{*m_emboss});
    }
    // A list of one is still written as an array, since decode opens this key as an unkeyed
    // container whatever its length.
    if (!m_strokes.empty()) {
        c.encode(kStrokeKey, forms(m_strokes));
    }
    if (!m_innerShadows.empty()) {
        c.encode(kInnerShadowKey, forms(m_innerShadows));
    }
    if (m_innerGlow) {
        c.encode(kInnerGlowKey, EffectForm{*m_innerGlow});
    }
    if (m_satin) {
        c.encode(kSatinKey, EffectForm{*m_satin});
    }
    if (!m_fillOverlays.empty()) {
        c.encode(kFillOverlayKey, forms(m_fillOverlays));
    }
    if (m_outerGlow) {
        c.encode(kOuterGlowKey, EffectForm{*m_outerGlow});
    }
    if (!m_dropShadows.empty()) {
        c.encode(kDropShadowKey, forms(m_dropShadows));
    }
}

std::shared_ptr<LayerEffects> LayerEffects::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    auto effects = make();
    using GlowType = Glow::GlowType;
    // Installed as a store would wire them, without page, undo, broadcasts or posts.
    const auto install = [&](auto& target, auto value, Wiring wiring) {
        target = std::move(value);
        // Vectors have begin() and take the loop; a shared_ptr has none and takes the other
        // branch, which dereferences it and so needs a decoded effect.
        if constexpr (requires { target.begin(); }) {
            for (const auto& effect : target) {
                effects->attach(*effect, wiring);
            }
        } else {
            effects->attach(*target, wiring);
        }
    };
    if (auto on = c.decodeIfPresent<bool>(kLayerEffectsIsTurnedOnKey)) {
        // Set on the member because setTurnedOn would broadcast, register an undo step and post.
        effects->m_isTurnedOn = *on;
    }
    // The three flags are Wiring's inner, outer and radii, in that order.
    if (c.contains(kBevelKey)) {
        install(effects->m_emboss, Emboss::decode(c.decoder(kBevelKey)), {true, true, true});
    }
    if (c.contains(kStrokeKey)) {
        install(effects->m_strokes, decodeList(c, kStrokeKey, [](const fnd::Decoder& d) { return Stroke::decode(d); }),
                {true, true, true});
    }
    // One Glow class serves shadows and glows alike, so the key under which the entry stands
    // decides the type passed to its decoder.
    if (c.contains(kInnerShadowKey)) {
        install(effects->m_innerShadows,
                decodeList(c, kInnerShadowKey,
                           [](const fnd::Decoder& d) { return Glow::decode(d, GlowType::innerShadow); }),
                {true, true, true});
    }
    if (c.contains(kInnerGlowKey)) {
        install(effects->m_innerGlow, Glow::decode(c.decoder(kInnerGlowKey), GlowType::innerGlow), {true, false, true});
    }
    // Satin asks for the inner map alone, without the radii flag; the fill overlays below ask for
    // nothing.
    if (c.contains(kSatinKey)) {
        install(effects->m_satin, Satin::decode(c.decoder(kSatinKey)), {true, false, false});
    }
    if (c.contains(kFillOverlayKey)) {
        install(effects->m_fillOverlays,
                decodeList(c, kFillOverlayKey, [](const fnd::Decoder& d) { return FillOverlay::decode(d); }),
                {false, false, false});
    }
    if (c.contains(kOuterGlowKey)) {
        install(effects->m_outerGlow, Glow::decode(c.decoder(kOuterGlowKey), GlowType::outerGlow), {false, true, true});
    }
    if (c.contains(kDropShadowKey)) {
        install(
            effects->m_dropShadows,
            decodeList(c, kDropShadowKey, [](const fnd::Decoder& d) { return Glow::decode(d, GlowType::dropShadow); }),
            {true, true, true});
    }
    // Both updates wait until everything is installed: the radii depend on all precise glows and
    // strokes, and the bevel, installed before the strokes, takes its width and position from the
    // first of them.
    effects->updateSearchLimitRadii();
    effects->updateEmbossStrokeSettings();
    return effects;
}

} // namespace qik
