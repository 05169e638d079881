/*
 * Maps each blend mode to its English name and its four-character PSD key, and back again, through
 * one constant table. Lookups from outside data (a raw number, a name, a key) scan the table and
 * return an empty optional on no match, while lookups from a mode treat an unlisted value as
 * fatal. Coding stores the English name, so that text is both a display fallback and a saved
 * format.
 */
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"

#include "Platform/foundation/Log.hpp"

#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/Kernel.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"

#include <cstdio>
#include <functional>

namespace qic {

namespace {

struct ModeEntry {
    BlendMode mode;
    std::string_view name;
    std::string_view psdKey;
};

constexpr std::string_view unsupportedNameMessage = "Unsupported blend mode name.";
// Ends in a space because the key and a full stop are appended: key "abcd" gives "Unsupported
// blend mode name abcd."
constexpr std::string_view unsupportedKeyMessage = "Unsupported blend mode name ";

// Names and keys must stay unique, since every search stops at the first match. Keys shorter than
// four letters are padded with a space and compared exactly, so "mul " finds multiply but "mul"
// finds nothing. Changing a name makes data already encoded with it unreadable.
const std::array<ModeEntry, 29> kModes = {{
    {BlendMode::normal, "Normal", "norm"},
    {BlendMode::dissolve, "Dissolve", "diss"},
    {BlendMode::darken, "Darken", "dark"},
    {BlendMode::multiply, "Multiply", "mul "},
    {BlendMode::colorBurn, "Color Burn", "idiv"},
    {BlendMode::linearBurn, "Linear Burn", "lbrn"},
    {BlendMode::darkerColor, "Darker Color", "dkCl"},
    {BlendMode::lighten, "Lighten", "lite"},
    {BlendMode::screen, "Screen", "scrn"},
    {BlendMode::colorDodge, "Color Dodge", "div "},
    {BlendMode::linearDodge, "Linear Dodge", "lddg"},
    {BlendMode::lighterColor, "Lighter Color", "lgCl"},
    {BlendMode::overlay, "Overlay", "over"},
    {BlendMode::softLight, "Soft Light", "sLit"},
    {BlendMode::hardLight, "Hard Light", "hLit"},
    {BlendMode::vividLight, "Vivid Light", "vLit"},
    {BlendMode::linearLight, "Linear Light", "lLit"},
    {BlendMode::pinLight, "Pin Light", "pLit"},
    {BlendMode::hardMix, "Hard Mix", "hMix"},
    {BlendMode::difference, "Difference", "diff"},
    {BlendMode::exclusion, "Exclusion", "smud"},
    {BlendMode::subtract, "Subtract", "fsub"},
    {BlendMode::divide, "Divide", "fdiv"},
    {BlendMode::hue, "Hue", "hue "},
    {BlendMode::saturation, "Saturation", "sat "},
    {BlendMode::color, "Color", "colr"},
    {BlendMode::luminosity, "Luminosity", "lum "},
    {BlendMode::passThrough, "Pass Through", "pass"},
    {BlendMode::replace, "Replace", "rplc"},
}};

const ModeEntry* entryOf(BlendMode mode) {
    for (const ModeEntry& e : kModes) {
        if (e.mode == mode) {
            return &e;
        }
    }
    return nullptr;
}

// For callers that need an entry to exist; a number from outside goes through blendMode(raw)
// first, which reports a miss instead of stopping.
const ModeEntry& entry(BlendMode mode) {
    const ModeEntry* e = entryOf(mode);
    if (!e) {
        CI_FATAL("Not a blend mode.");
    }
    return *e;
}

constexpr fnd::LogCategory blendModeLog{"com.quorvin-it.QuorvinImageCore", "BlendMode"};

} // namespace

// Copied from kModes, so it keeps the table's order, from normal to replace, and a mode added
// there appears here once both array sizes grow.
const std::array<BlendMode, 29> allBlendModes = [] {
    std::array<BlendMode, 29> modes{};
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        modes[i] = kModes[i].mode;
    }
    return modes;
}();

std::optional<BlendMode> blendMode(std::int64_t raw) {
    const auto mode = static_cast<BlendMode>(raw);
    return entryOf(mode) ? std::optional(mode) : std::nullopt;
}

std::optional<BlendMode> blendModeNamed(std::string_view text) {
    for (const ModeEntry& e : kModes) {
        if (e.name == text) {
            return e.mode;
        }
    }
    blendModeLog.log(unsupportedNameMessage);
    return std::nullopt;
}

std::optional<BlendMode> blendModeForPSDKey(std::string_view key) {
    for (const ModeEntry& e : kModes) {
        if (e.psdKey == key) {
            return e.mode;
        }
    }
    blendModeLog.log([&] { return std::string(unsupportedKeyMessage) + std::string(key) + "."; });
    return std::nullopt;
}

std::string_view name(BlendMode mode) { return entry(mode).name; }

std::string_view psdKey(BlendMode mode) { return entry(mode).psdKey; }

// The English name doubles as the key into the strings table, and is returned itself when the
// bundle isn't found.
std::string localizedName(BlendMode mode) {
    const std::string_view key = name(mode);
    if (const auto bundle = fnd::Bundle::withIdentifier(ci::kQuorvinImageCoreBundle)) {
        return bundle->localizedString(key, {}, blendModesStringTable);
    }
    return std::string(key);
}

} // namespace qic

namespace fnd {

void Coding<qic::BlendMode>::encode(Encoder& encoder, const qic::BlendMode& mode) {
    encoder.singleValueContainer().encode(std::string(qic::name(mode)));
}

// Matches the untranslated name exactly, so data reads the same in any language; unknown text
// throws rather than falling back to normal.
qic::BlendMode Coding<qic::BlendMode>::decode(const Decoder& decoder) {
    const auto text = decoder.singleValueContainer().decode<std::string>();
    for (const qic::BlendMode mode : qic::allBlendModes) {
        if (qic::name(mode) == text) {
            return mode;
        }
    }
    throw CocoaError(CocoaError::Code::fileReadCorruptFile);
}

} // namespace fnd
