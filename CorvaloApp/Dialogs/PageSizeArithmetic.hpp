// The arithmetic of the image size and canvas size dialogs, free of widgets: which pages a
// change goes to, the current-size label, and each dialog's values with the rules that tie
// them together (proportions, resampling, relative sizes, units at a resolution, limits and
// presets). The dialogs show these models' values and hand them what the user types. Main
// thread (plain values).
#pragma once

#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Page/PageGeometryTypes.hpp"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvalo {

// What decides whether a change goes to every page of the document.
struct AllPagesFacts {
    std::size_t pageCount = 1;
    // The document's type; none before it has one.
    std::optional<std::string> fileType;
    bool hasFileLocation = false;
};

// The size dialogs, turns and flips: a document of two or more pages in a type that keeps
// only one changes all its pages; otherwise the user's choice stands (never with one page).
[[nodiscard]] bool sizeChangeGoesToAllPages(bool chosen, const AllPagesFacts& facts,
                                            const std::vector<std::string>& multiPageTypes);
// Whether the user may choose, there (the box is shown only for two pages or more).
[[nodiscard]] bool sizeChangeAllPagesIsFree(const AllPagesFacts& facts, const std::vector<std::string>& multiPageTypes);
// Depth and colour space: forced for a saved document of two pages or more in a type whose
// pages cannot differ.
[[nodiscard]] bool pageFormatChangeIsForcedOnAllPages(const AllPagesFacts& facts,
                                                      const std::vector<std::string>& mixedPageTypes);

// "1024 × 768 Pixels, 72 Pixels/Inch", the resolution always in pixels per inch.
[[nodiscard]] QString currentSizeText(qic::IntegralSize size, double resolution);

// How a field takes and shows a number: its bounds in the field's own unit (none: open), the
// fraction digits it shows and takes, and whether it is a percentage (the value a fraction,
// 1.0 shown as 100 %).
struct NumberFieldRule {
    std::optional<double> minimum;
    std::optional<double> maximum;
    int decimals = 0;
    bool percent = false;

    [[nodiscard]] bool admits(double value) const {
        return (!minimum || value >= *minimum - 1e-9) && (!maximum || value <= *maximum + 1e-9);
    }
};

// The image size dialog's values: the new pixel size and resolution, the units they are shown
// in, constrained proportions and resampling. The page's own size gives the proportions.
class ImageSizeModel {
public:
    using Quality = qik::PixelBufferTransformAffine::Quality;
    // The interpolation pop-up's tag that chooses by the change of size.
    static constexpr int automaticQualityTag = -1;

    ImageSizeModel(qic::IntegralSize pageSize, double pageResolution);

    [[nodiscard]] qic::IntegralSize pageSize() const { return m_pageSize; }
    [[nodiscard]] double pageResolution() const { return m_pageResolution; }
    [[nodiscard]] qic::IntegralSize newImageSize() const { return m_newImageSize; }
    // Each side clamped; with proportions constrained a change of one side sets the other.
    void setNewImageSize(qic::IntegralSize size);
    [[nodiscard]] double newResolution() const { return m_newResolution; }
    [[nodiscard]] qik::ImageSizeUnit sizeUnit() const { return m_sizeUnit; }
    // False: the unit stays (pixels cannot be chosen without resampling).
    bool setSizeUnit(qik::ImageSizeUnit unit);
    [[nodiscard]] qik::ResolutionUnit resolutionUnit() const { return m_resolutionUnit; }
    void setResolutionUnit(qik::ResolutionUnit unit) { m_resolutionUnit = unit; }
    [[nodiscard]] bool isResizingProportionally() const { return m_isResizingProportionally; }
    // Turned on, the height follows the width by the page's proportions.
    void setResizingProportionally(bool proportionally);
    [[nodiscard]] bool isResampling() const { return m_isResampling; }
    // Turned off, the size is the page's again, pixels become inches and proportions hold.
    void setResampling(bool resampling);

    // What the fields show, in their units (percent as a fraction).
    [[nodiscard]] double shownWidth() const { return shown(true); }
    [[nodiscard]] double shownHeight() const { return shown(false); }
    [[nodiscard]] double shownResolution() const;
    [[nodiscard]] NumberFieldRule sizeFieldRule(bool width) const;
    [[nodiscard]] static NumberFieldRule resolutionFieldRule();
    // What the user typed, in the fields' units.
    void enterWidth(double value) { enter(true, value); }
    void enterHeight(double value) { enter(false, value); }
    void enterResolution(double value);

    [[nodiscard]] fnd::plist::Dictionary presetSettings() const;
    // False when the settings lack a width or height (the dialog beeps); nothing changed then.
    bool applyPresetSettings(const fnd::plist::Dictionary& settings);

    // The interpolation of a tag for a page of the size: automatic grows smooth and shrinks
    // sharp. None for a tag without one.
    [[nodiscard]] std::optional<Quality> quality(int tag, qic::IntegralSize pageSize) const;

private:
    [[nodiscard]] double shown(bool width) const;
    void enter(bool width, double value);
    void setSide(bool width, std::int64_t pixels);

    qic::IntegralSize m_pageSize;
    double m_pageResolution;
    qic::IntegralSize m_newImageSize;
    qik::ImageSizeUnit m_sizeUnit = qik::ImageSizeUnit::pixels;
    bool m_isResizingProportionally = true;
    double m_newResolution;
    qik::ResolutionUnit m_resolutionUnit = qik::ResolutionUnit::pixelsPerInch;
    bool m_isResampling = true;
};

// The canvas size dialog's values: the new size in whole pixels, entered as the size or, in
// relative mode, as the change from the page's, in any unit at the page's resolution.
class CanvasSizeModel {
public:
    CanvasSizeModel(qic::IntegralSize pageSize, double pageResolution);

    [[nodiscard]] qic::IntegralSize pageSize() const { return m_pageSize; }
    [[nodiscard]] double pageResolution() const { return m_pageResolution; }
    [[nodiscard]] qic::IntegralSize newImageSize() const { return m_newImageSize; }
    // Each side rounded (halves away from zero) and clamped; infinities give the limits.
    void setNewImageSize(double width, double height);
    [[nodiscard]] qik::ImageSizeUnit sizeUnit() const { return m_sizeUnit; }
    void setSizeUnit(qik::ImageSizeUnit unit) { m_sizeUnit = unit; }
    [[nodiscard]] bool isResizingRelatively() const { return m_isResizingRelatively; }
    void setResizingRelatively(bool relatively) { m_isResizingRelatively = relatively; }

    [[nodiscard]] double shownWidth() const { return shown(true); }
    [[nodiscard]] double shownHeight() const { return shown(false); }
    // Relative mode allows half the room on either side.
    [[nodiscard]] NumberFieldRule sizeFieldRule(bool width) const;
    void enterWidth(double value) { enter(true, value); }
    void enterHeight(double value) { enter(false, value); }

    [[nodiscard]] fnd::plist::Dictionary presetSettings() const;
    bool applyPresetSettings(const fnd::plist::Dictionary& settings);

private:
    [[nodiscard]] double shown(bool width) const;
    void enter(bool width, double value);

    qic::IntegralSize m_pageSize;
    double m_pageResolution;
    qic::IntegralSize m_newImageSize;
    qik::ImageSizeUnit m_sizeUnit = qik::ImageSizeUnit::pixels;
    bool m_isResizingRelatively = false;
};

} // namespace corvalo
