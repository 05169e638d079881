// The kinds of PSD layer records and the fill and adjustment layers among them, each
// selected by the key of its additional layer information block.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace qio {

// Maps block keys to kinds of fill and adjustment layer and back, and holds a layer's kind as one
// small value. Lookup by key scans a single table, while lookup by kind indexes the same table
// with the enumerator's value, so enumerators and table rows must stay in the same order.
// PSDLayerType values come from its factories, and the adjustment inside has a meaning only while
// the kind is adjustmentLayer.
enum class PSDAdjustmentLayerType {
    solidColor,
    gradientFill,
    patternFill,
    brightnessContrast,
    levels,
    curves,
    exposure,
    vibrance,
    hueSaturation,
    colorBalance,
    blackAndWhite,
    photoFilter,
    channelMixer,
    colorLookup,
    invert,
    posterize,
    threshold,
    gradientMap,
    selectiveColor,
};

struct PSDAdjustmentLayerKey {
    PSDAdjustmentLayerType type;
    std::string_view key;
};

// Row i must hold the enumerator with value i: "brit" is row 3 and brightnessContrast has the
// value 3. A new kind needs its enumerator and its row at the same position, and a larger array
// size.
inline constexpr std::array<PSDAdjustmentLayerKey, 19> psdAdjustmentLayerKeys = {{
    {PSDAdjustmentLayerType::solidColor, "SoCo"},     {PSDAdjustmentLayerType::gradientFill, "GdFl"},
    {PSDAdjustmentLayerType::patternFill, "PtFl"},    {PSDAdjustmentLayerType::brightnessContrast, "brit"},
    {PSDAdjustmentLayerType::levels, "levl"},         {PSDAdjustmentLayerType::curves, "curv"},
    {PSDAdjustmentLayerType::exposure, "expA"},       {PSDAdjustmentLayerType::vibrance, "vibA"},
    {PSDAdjustmentLayerType::hueSaturation, "hue2"},  {PSDAdjustmentLayerType::colorBalance, "blnc"},
    {PSDAdjustmentLayerType::blackAndWhite, "blwh"},  {PSDAdjustmentLayerType::photoFilter, "phfl"},
    {PSDAdjustmentLayerType::channelMixer, "mixr"},   {PSDAdjustmentLayerType::colorLookup, "clrL"},
    {PSDAdjustmentLayerType::invert, "nvrt"},         {PSDAdjustmentLayerType::posterize, "post"},
    {PSDAdjustmentLayerType::threshold, "thrs"},      {PSDAdjustmentLayerType::gradientMap, "grdm"},
    {PSDAdjustmentLayerType::selectiveColor, "selc"},
}};

// The match is exact, including case. A key outside the table gives nullopt, which lets the layer
// reader go on to its other keys.
[[nodiscard]] constexpr std::optional<PSDAdjustmentLayerType> psdAdjustmentLayerType(std::string_view key) {
    for (const auto& entry : psdAdjustmentLayerKeys) {
        if (entry.key == key) {
            return entry.type;
        }
    }
    return std::nullopt;
}

[[nodiscard]] constexpr std::string_view psdAdjustmentLayerKey(PSDAdjustmentLayerType type) {
    // The index is not range-checked, so the type must be one of the declared enumerators.
    return psdAdjustmentLayerKeys[static_cast<std::size_t>(type)].key;
}

// One case carries a value (adjustmentLayer); equal when the cases and that value are.
class PSDLayerType {
public:
    enum class Kind { adjustmentLayer, regular, group, sectionDivider, sceneGroup, artboard };

    constexpr PSDLayerType() = default;
    [[nodiscard]] static constexpr PSDLayerType regular() { return PSDLayerType(Kind::regular); }
    [[nodiscard]] static constexpr PSDLayerType group() { return PSDLayerType(Kind::group); }
    [[nodiscard]] static constexpr PSDLayerType sectionDivider() { return PSDLayerType(Kind::sectionDivider); }
    [[nodiscard]] static constexpr PSDLayerType sceneGroup() { return PSDLayerType(Kind::sceneGroup); }
    [[nodiscard]] static constexpr PSDLayerType artboard() { return PSDLayerType(Kind::artboard); }
    [[nodiscard]] static constexpr PSDLayerType adjustmentLayer(PSDAdjustmentLayerType type) {
        PSDLayerType t(Kind::adjustmentLayer);
        t.m_adjustment = type;
        return t;
    }

    [[nodiscard]] constexpr Kind kind() const { return m_kind; }
    // Only for adjustmentLayer.
    [[nodiscard]] constexpr std::optional<PSDAdjustmentLayerType> adjustmentLayerType() const {
        return m_kind == Kind::adjustmentLayer ? std::optional(m_adjustment) : std::nullopt;
    }

    friend constexpr bool operator==(const PSDLayerType& a, const PSDLayerType& b) {
        return a.m_kind == b.m_kind && (a.m_kind != Kind::adjustmentLayer || a.m_adjustment == b.m_adjustment);
    }

private:
    explicit constexpr PSDLayerType(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::regular;
    // Keeps the solidColor default in the other kinds, so read it through adjustmentLayerType(),
    // which looks at the kind first.
    PSDAdjustmentLayerType m_adjustment = PSDAdjustmentLayerType::solidColor;
};

} // namespace qio
