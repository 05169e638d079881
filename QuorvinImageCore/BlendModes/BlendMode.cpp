#include "QuorvinImageCore/BlendModes/BlendMode.hpp"

#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/Kernel.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/BlendModes/QICBlendModeFilters.hpp"
#include "QuorvinImageCore/ImageOperations/Opacity.hpp"

#include <cstdio>
#include <functional>

namespace qic {

namespace {

struct ModeEntry {
    BlendMode mode;
    std::string_view name;
    std::string_view psdKey;
    // A built-in filter's name, or empty where a core filter class (or none) carries the mode.
    std::string_view builtinFilter;
    std::shared_ptr<ci::Filter> (*make)();
};

template <typename F>
std::shared_ptr<ci::Filter> makeFilter() {
    return std::make_shared<F>();
}

constexpr std::string_view unsupportedNameMessage = "Unsupported blend mode name.";
constexpr std::string_view unsupportedKeyMessage = "Unsupported blend mode name ";
constexpr std::string_view noFilterMessage = "Cannot create filter for blend mode ";

const std::array<ModeEntry, 29> kModes = {{
    {BlendMode::normal, "Normal", "norm", "CISourceOverCompositing", nullptr},
    {BlendMode::dissolve, "Dissolve", "diss", "CISourceOverCompositing", nullptr},
    {BlendMode::darken, "Darken", "dark", "CIDarkenBlendMode", nullptr},
    {BlendMode::multiply, "Multiply", "mul ", "CIMultiplyBlendMode", nullptr},
    {BlendMode::colorBurn, "Color Burn", "idiv", {}, makeFilter<QICColorBurnBlendMode>},
    {BlendMode::linearBurn, "Linear Burn", "lbrn", {}, makeFilter<QICLinearBurnBlendMode>},
    {BlendMode::darkerColor, "Darker Color", "dkCl", {}, makeFilter<QICDarkerColorBlendMode>},
    {BlendMode::lighten, "Lighten", "lite", "CILightenBlendMode", nullptr},
    {BlendMode::screen, "Screen", "scrn", "CIScreenBlendMode", nullptr},
    {BlendMode::colorDodge, "Color Dodge", "div ", {}, makeFilter<QICColorDodgeBlendMode>},
    {BlendMode::linearDodge, "Linear Dodge", "lddg", {}, makeFilter<QICLinearDodgeBlendMode>},
    {BlendMode::lighterColor, "Lighter Color", "lgCl", {}, makeFilter<QICLighterColorBlendMode>},
    {BlendMode::overlay, "Overlay", "over", "CIOverlayBlendMode", nullptr},
    {BlendMode::softLight, "Soft Light", "sLit", "CISoftLightBlendMode", nullptr},
    {BlendMode::hardLight, "Hard Light", "hLit", "CIHardLightBlendMode", nullptr},
    {BlendMode::vividLight, "Vivid Light", "vLit", {}, makeFilter<QICVividLightBlendMode>},
    {BlendMode::linearLight, "Linear Light", "lLit", {}, makeFilter<QICLinearLightBlendMode>},
    {BlendMode::pinLight, "Pin Light", "pLit", {}, makeFilter<QICPinLightBlendMode>},
    {BlendMode::hardMix, "Hard Mix", "hMix", {}, makeFilter<QICHardMixBlendMode>},
    {BlendMode::difference, "Difference", "diff", "CIDifferenceBlendMode", nullptr},
    {BlendMode::exclusion, "Exclusion", "smud", "CIExclusionBlendMode", nullptr},
    {BlendMode::subtract, "Subtract", "fsub", {}, makeFilter<QICSubtractBlendMode>},
    {BlendMode::divide, "Divide", "fdiv", {}, makeFilter<QICDivideBlendMode>},
    {BlendMode::hue, "Hue", "hue ", {}, makeFilter<QICHueBlendMode>},
    {BlendMode::saturation, "Saturation", "sat ", {}, makeFilter<QICSaturationBlendMode>},
    {BlendMode::color, "Color", "colr", {}, makeFilter<QICColorBlendMode>},
    {BlendMode::luminosity, "Luminosity", "lum ", {}, makeFilter<QICLuminosityBlendMode>},
    {BlendMode::passThrough, "Pass Through", "pass", {}, nullptr},
    {BlendMode::replace, "Replace", "rplc", {}, nullptr},
}};

const ModeEntry* entryOf(BlendMode mode) {
    for (const ModeEntry& e : kModes)
        if (e.mode == mode)
            return &e;
    return nullptr;
}

const ModeEntry& entry(BlendMode mode) {
    const ModeEntry* e = entryOf(mode);
    if (!e)
        CI_FATAL("Not a blend mode.");
    return *e;
}

void printLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

const std::array<BlendMode, 29> allBlendModes = [] {
    std::array<BlendMode, 29> modes{};
    for (std::size_t i = 0; i < kModes.size(); ++i)
        modes[i] = kModes[i].mode;
    return modes;
}();

std::optional<BlendMode> blendMode(std::int64_t raw) {
    const auto mode = static_cast<BlendMode>(raw);
    return entryOf(mode) ? std::optional(mode) : std::nullopt;
}

std::optional<BlendMode> blendModeNamed(std::string_view text) {
    for (const ModeEntry& e : kModes)
        if (e.name == text)
            return e.mode;
    printLine(unsupportedNameMessage);
    return std::nullopt;
}

std::optional<BlendMode> blendModeForPSDKey(std::string_view key) {
    for (const ModeEntry& e : kModes)
        if (e.psdKey == key)
            return e.mode;
    printLine(std::string(unsupportedKeyMessage) + std::string(key) + ".");
    return std::nullopt;
}

std::string_view name(BlendMode mode) { return entry(mode).name; }

std::string_view psdKey(BlendMode mode) { return entry(mode).psdKey; }

std::string localizedName(BlendMode mode) {
    const std::string_view key = name(mode);
    if (const auto bundle = fnd::Bundle::withIdentifier(ci::kQuorvinImageCoreBundle))
        return bundle->localizedString(key, {}, blendModesStringTable);
    return std::string(key);
}

std::shared_ptr<ci::Filter> filter(BlendMode mode) {
    const ModeEntry& e = entry(mode);
    if (!e.builtinFilter.empty()) {
        auto f = ci::Filter::named(e.builtinFilter);
        if (!f)
            CI_FATAL("Missing built-in filter " + std::string(e.builtinFilter) + ".");
        return f;
    }
    if (!e.make)
        CI_FATAL(std::string(noFilterMessage) + std::string(e.name) + ".");
    return e.make();
}

ci::Image dissolved(const ci::Image& top, const ci::Image& over, double fraction) {
    QICDissolveBlendMode f;
    f.setValue(ci::kInputImageKey, top);
    f.setValue(ci::kInputBackgroundImageKey, over);
    f.setValue(inputOpacityKey, fraction);
    auto out = f.outputImage();
    if (!out)
        CI_FATAL("The dissolve filter gave no image.");
    return *out;
}

ci::Image blended(const ci::Image& top, const ci::Image& over, BlendMode mode, double opacity) {
    if (mode == BlendMode::dissolve)
        return dissolved(top, over, opacity);
    const ci::Image source = opacity >= 1 ? top : applying(top, opacity);
    const auto f = filter(mode);
    f->setValue(ci::kInputImageKey, source);
    f->setValue(ci::kInputBackgroundImageKey, over);
    auto out = f->outputImage();
    if (!out)
        CI_FATAL("The filter of blend mode " + std::string(name(mode)) + " gave no image.");
    return *out;
}

} // namespace qic

namespace fnd {

void Coding<qic::BlendMode>::encode(Encoder& encoder, const qic::BlendMode& mode) {
    encoder.singleValueContainer().encode(std::string(qic::name(mode)));
}

qic::BlendMode Coding<qic::BlendMode>::decode(const Decoder& decoder) {
    const auto text = decoder.singleValueContainer().decode<std::string>();
    for (const qic::BlendMode mode : qic::allBlendModes)
        if (qic::name(mode) == text)
            return mode;
    throw CocoaError(CocoaError::Code::fileReadCorruptFile);
}

} // namespace fnd
