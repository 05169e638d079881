// ColorLookupFilter: the Color Lookup adjustment. It recolours through a 3-D lookup table
// (trilinear interpolation between the table's points, red indexing fastest), optionally
// exchanging red and blue before the lookup (data order) and after it (table order), or,
// without a table with points, through an ICC profile of class abstract or device link
// (Little CMS, see ProfileTransform.hpp). A filter with neither leaves its input unchanged.
//
// Keyed form: the filter base's keys with "Type" "Color Lookup", then "Version" 1, the
// table's "File Name", "Format" (its type identifier) and "Lookup Table" (its file bytes),
// "Profile", and "Subtype" when it is not the table kind. The component orders are not
// saved: they follow the table's type again when a document is read. Presets carry that
// whole keyed form under "Data". PSD adjustment layers carry the filter as the block
// "clrL", the table as an ICC device link beside the table file's bytes.
//
// The profile transform is made on the rendering side for the profile and the page's
// colour space and cached; setting the page, the page's colour-space notification and a
// preset that changes the profile drop it. The cache is a shared pointer under a mutex, so
// a render keeps the transform it took while the main thread drops the cache.
//
// Main thread for the setters; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/ColorLookup/ColorLookupTable.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"

#include <mutex>

namespace qik {

class LCMSTransform;

// The notification a page posts, with itself as object, after its colour space changed.
inline constexpr std::string_view colorLookupPageColorSpaceNotification =
    "com.quorvin-it.QuorvinImageKit.PageColorSpaceDidChangeNotification";

class ColorLookupFilter final : public Filter, public RepresentableByTaggedPSDData {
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
    ~ColorLookupFilter() override;

    // Also follows the page's colour-space notification and drops the cached transform.
    void setPage(const std::shared_ptr<CanvasPage>& page) override;
    void pageColorSpaceDidChange();

    // The base entries plus "Data", the whole keyed form as a binary property list (left
    // out when it cannot be encoded).
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    // The base entries, then, with "Data", the decoded subtype, table, orders and profile,
    // in one undo group; a decoding error is thrown after the base entries took effect.
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // "clrL": version 1, then a descriptor. A profile-only block gives the subtype and the
    // profile; a table block the table (table bytes no reader accepts give no table). An
    // unknown lookup type throws PSDError readUnsupportedContentType, a wrong version
    // readUnsupportedContentVersion, wrong enumeration types or a missing file data
    // readCorruptFile. A missing block changes nothing.
    void readTaggedPSDData(const TaggedPSDBlocks& blocks) override;
    // A table without a table type throws 702; device-link errors pass on.
    [[nodiscard]] TaggedPSDBlocks taggedPSDData() const override;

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
    // The transform the last profile render made, if it is still cached.
    [[nodiscard]] std::shared_ptr<const LCMSTransform> cachedProfileTransform() const;

private:
    ColorLookupFilter() = default;
    void setComponentOrder(ComponentOrder ColorLookupFilter::*field, ComponentOrder order);
    void changed();
    void dropProfileTransform() const;
    [[nodiscard]] ci::Image profileFilteredImage(const ci::Image& input) const;

    Subtype m_subtype = Subtype::cubicLUT;
    std::optional<ColorLookupTable> m_lookupTable;
    ComponentOrder m_dataComponentOrder = ComponentOrder::rgb;
    ComponentOrder m_tableComponentOrder = ComponentOrder::rgb;
    std::optional<fnd::plist::Data> m_profile;
    mutable std::mutex m_transformMutex;
    mutable std::shared_ptr<const LCMSTransform> m_deviceLinkTransform;
    // The page whose notification is followed (its object pointer), none without one.
    const void* m_observedPage = nullptr;
};

// The table applied to an image: each pixel's unpremultiplied red, green and blue, clamped
// into 0 … 1, interpolated trilinearly between the table's points (all four components),
// then multiplied by the pixel's alpha. None for a table of fewer than 2 points per axis or
// whose points are missing or of the wrong count.
[[nodiscard]] std::optional<ci::Image> applyingColorCube(const ci::Image& image, const ColorLookupTable& table);

} // namespace qik
