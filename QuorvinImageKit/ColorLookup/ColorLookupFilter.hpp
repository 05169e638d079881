// ColorLookupFilter: the Color Lookup adjustment. It recolours through a 3-D lookup table
// (trilinear interpolation between the table's points, red indexing fastest), optionally
// exchanging red and blue before the lookup (data order) and after it (table order). A
// filter without a table with points leaves its input unchanged.
//
// An ICC profile (abstract or device link) may come with a document and is kept, copied
// and saved; rendering through it is not part of this version, so a filter with only a
// profile leaves its input unchanged.
//
// Keyed form: the filter base's keys with "Type" "Color Lookup", then "Version" 1, the
// table's "File Name", "Format" (its type identifier) and "Lookup Table" (its file bytes),
// "Profile", and "Subtype" when it is not the table kind. The component orders are not
// saved: they follow the table's type again when a document is read.
//
// Main thread for the setters; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/ColorLookup/ColorLookupTable.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

namespace qik {

class ColorLookupFilter final : public Filter {
public:
    static constexpr std::string_view filterName = "Color Lookup";

    enum class Subtype { cubicLUT, abstractProfile, deviceLinkProfile };
    enum class ComponentOrder { rgb, bgr };
    // "3D LUT", "Abstract Profile", "Device Link Profile".
    [[nodiscard]] static std::string_view rawValue(Subtype subtype);
    [[nodiscard]] static std::optional<Subtype> subtypeNamed(std::string_view rawValue);

    // No table, no profile.
    [[nodiscard]] static std::shared_ptr<ColorLookupFilter> make();
    // "Version" above 1 throws code 107; a table that no reader takes passes its error on.
    [[nodiscard]] static std::shared_ptr<ColorLookupFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "ColorLookupFilter"; }
    [[nodiscard]] bool hasPresets() const override { return true; }
    [[nodiscard]] bool hasResetButton() const override { return false; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;

    [[nodiscard]] Subtype subtype() const { return m_subtype; }
    [[nodiscard]] const std::optional<ColorLookupTable>& lookupTable() const { return m_lookupTable; }
    // A different table makes the filter a table filter and sets the orders from its type
    // (a .3dl table indexes blue first); the change is undoable and told to the observer.
    // An equal table changes nothing; no table keeps the subtype and orders.
    void setLookupTable(std::optional<ColorLookupTable> table);
    [[nodiscard]] ComponentOrder dataComponentOrder() const { return m_dataComponentOrder; }
    void setDataComponentOrder(ComponentOrder order);
    [[nodiscard]] ComponentOrder tableComponentOrder() const { return m_tableComponentOrder; }
    void setTableComponentOrder(ComponentOrder order);
    [[nodiscard]] const std::optional<fnd::plist::Data>& profile() const { return m_profile; }

private:
    ColorLookupFilter() = default;
    void setComponentOrder(ComponentOrder ColorLookupFilter::*field, ComponentOrder order);
    void changed();

    Subtype m_subtype = Subtype::cubicLUT;
    std::optional<ColorLookupTable> m_lookupTable;
    ComponentOrder m_dataComponentOrder = ComponentOrder::rgb;
    ComponentOrder m_tableComponentOrder = ComponentOrder::rgb;
    std::optional<fnd::plist::Data> m_profile;
};

// The table applied to an image: each pixel's unpremultiplied red, green and blue, clamped
// into 0 … 1, interpolated trilinearly between the table's points (all four components),
// then multiplied by the pixel's alpha. None for a table of fewer than 2 points per axis or
// whose points are missing or of the wrong count.
[[nodiscard]] std::optional<ci::Image> applyingColorCube(const ci::Image& image, const ColorLookupTable& table);

} // namespace qik
