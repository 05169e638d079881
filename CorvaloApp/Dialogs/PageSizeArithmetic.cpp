/*
 * Turns typed numbers, units and presets into whole-pixel sizes and back into the numbers the
 * fields show. Both size models store whole pixels, with resolutions in pixels per inch, and
 * derive each shown length or percentage on demand, so choosing another unit converts nothing that
 * is stored. A typed size passes through enter to setNewImageSize, except that an image size
 * without resampling changes the resolution instead. Presets are written in the current unit and
 * come back through the same size setters. The free functions ahead of the models decide from the
 * document's facts and a list of types which pages a change reaches.
 */
#include "CorvaloApp/Dialogs/PageSizeArithmetic.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageSizePresets.hpp"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace corvalo {

namespace {

// Matches the whole string exactly, case included. With an empty list every type counts as
// unlisted.
bool listed(const std::vector<std::string>& types, const std::string& type) {
    return std::ranges::find(types, type) != types.end();
}

// The flag picks the axis, true for width, so one body of shown or enter serves both fields.
std::int64_t side(qic::IntegralSize size, bool width) { return width ? size.width : size.height; }

std::int64_t sideLimit(bool width) { return width ? qik::Page::maxSize.width : qik::Page::maxSize.height; }

// Whole pixels from a converted value, rounded up; an infinite value gives the limit.
std::int64_t ceiledSide(double pixels) { return qik::clampedSide(std::isfinite(pixels) ? std::ceil(pixels) : pixels); }

// A unit without a preset suffix leaves Width and Height out of the settings altogether; whatever
// else the caller writes still goes in.
void writeSides(fnd::plist::Dictionary& settings, qik::ImageSizeUnit unit, qic::IntegralSize size, double resolution) {
    const auto suffix = qik::presetSuffix(unit);
    if (!suffix) {
        return;
    }
    // Pixels are written as plain integers; other units are first converted at the given
    // resolution, so the same pixel count gives a different text at another resolution.
    const auto text = [&](std::int64_t pixels) {
        const std::string number =
            unit == qik::ImageSizeUnit::pixels
                ? std::to_string(pixels)
                : qik::presetNumberText(qik::lengthFromPixels(static_cast<double>(pixels), unit, resolution));
        return number + " " + std::string(*suffix);
    };
    settings.set("Width", text(size.width));
    settings.set("Height", text(size.height));
}

} // namespace

// The order of the tests matters: the page count comes first, so a single page gives false even
// when its type is unlisted or the box was ticked. Three pages of an unlisted type give true even
// with chosen false. A document without a type falls through to the choice.
bool sizeChangeGoesToAllPages(bool chosen, const AllPagesFacts& facts, const std::vector<std::string>& multiPageTypes) {
    if (facts.pageCount < 2) {
        return false;
    }
    if (facts.fileType && !listed(multiPageTypes, *facts.fileType)) {
        return true;
    }
    return chosen;
}

// The counterpart of the type test in sizeChangeGoesToAllPages: where this is false for two pages
// or more, that function ignores the choice. The two conditions have to change together, or the
// box would offer a choice that has no effect.
bool sizeChangeAllPagesIsFree(const AllPagesFacts& facts, const std::vector<std::string>& multiPageTypes) {
    return !facts.fileType || listed(multiPageTypes, *facts.fileType);
}

// Unlike the size rule, this one also needs a file location, so an unsaved document is not forced
// even when its type is unlisted. The test of fileType has to stand before its dereference.
bool pageFormatChangeIsForcedOnAllPages(const AllPagesFacts& facts, const std::vector<std::string>& mixedPageTypes) {
    return facts.pageCount > 1 && facts.hasFileLocation && facts.fileType && !listed(mixedPageTypes, *facts.fileType);
}

QString currentSizeText(qic::IntegralSize size, double resolution) {
    QString number;
    // A resolution that is infinite or not a number is shown as an en dash.
    if (std::isfinite(resolution)) {
        number = QLocale().toString(resolution, 'f', 2);
        // At most two fraction digits: trailing zeros (and a bare separator) go.
        const QString point = QLocale().decimalPoint();
        // Zeros are cut only from the fraction, since the separator stops the loop: "100.00"
        // becomes "100." and then "100", while "72.50" becomes "72.5".
        if (number.contains(point)) {
            while (number.endsWith('0')) {
                number.chop(1);
            }
            if (number.endsWith(point)) {
                number.chop(point.size());
            }
        }
    } else {
        number = QString(QChar(0x2013));
    }
    // The key keeps its old misspelling; untranslated, the English text is spelt right.
    constexpr std::string_view key = "%d × %d Pixels, %@ Pixles/Inch";
    const std::string localized = fnd::localizedString(key, "Resize image dialog, current size label.");
    const QString format = QString::fromStdString(localized == key ? "%d × %d Pixels, %@ Pixels/Inch" : localized);
    QString text = format;
    // Each replacement removes the first placeholder left, so the second search for %d finds the
    // height. A translation therefore has to keep two %d, width first, and one %@.
    text.replace(text.indexOf("%d"), 2, QString::number(size.width));
    text.replace(text.indexOf("%d"), 2, QString::number(size.height));
    text.replace(text.indexOf("%@"), 2, number);
    return text;
}

// --- Image size

ImageSizeModel::ImageSizeModel(qic::IntegralSize pageSize, double pageResolution)
    : m_pageSize(pageSize), m_pageResolution(pageResolution), m_newImageSize(pageSize),
      m_newResolution(pageResolution) {}

void ImageSizeModel::setNewImageSize(qic::IntegralSize size) {
    // Changes are judged after clamping: a request beyond the limit, on a side already at the
    // limit, counts as no change and leaves the other side alone. When both sides change at once,
    // both stand as given, even with proportions constrained.
    const qic::IntegralSize before = m_newImageSize;
    qic::IntegralSize clamped{qik::clampedSide(static_cast<double>(size.width)),
                              qik::clampedSide(static_cast<double>(size.height))};
    const bool widthChanged = clamped.width != before.width;
    const bool heightChanged = clamped.height != before.height;
    // The page's own proportions, not those of the size before, so that rounding never drifts.
    if (m_isResizingProportionally && widthChanged != heightChanged) {
        // For a page of 1024 × 768, a new width of 512 gives 512 * 768 / 1024 = 384. The integer
        // division drops any fraction and can reach 0 for a very flat page, so the result is
        // clamped too. The page's sides are divisors and must not be zero.
        if (widthChanged) {
            clamped.height =
                qik::clampedSide(static_cast<double>(clamped.width * m_pageSize.height / m_pageSize.width));
        } else {
            clamped.width =
                qik::clampedSide(static_cast<double>(clamped.height * m_pageSize.width / m_pageSize.height));
        }
    }
    m_newImageSize = clamped;
}

// Together with setResampling this keeps the rule that the unit is never pixels while resampling
// is off; enter relies on it.
bool ImageSizeModel::setSizeUnit(qik::ImageSizeUnit unit) {
    if (unit == qik::ImageSizeUnit::pixels && !m_isResampling) {
        return false;
    }
    m_sizeUnit = unit;
    return true;
}

// Turning the constraint off only uncouples the sides; the size stays as it is.
void ImageSizeModel::setResizingProportionally(bool proportionally) {
    m_isResizingProportionally = proportionally;
    if (proportionally) {
        setNewImageSize({m_newImageSize.width, m_newImageSize.width * m_pageSize.height / m_pageSize.width});
    }
}

// Turning resampling back on restores neither the earlier size nor the earlier unit, and the
// resolution is kept in both directions.
void ImageSizeModel::setResampling(bool resampling) {
    if (resampling == m_isResampling) {
        return;
    }
    m_isResampling = resampling;
    if (!resampling) {
        m_isResizingProportionally = true;
        // Assigned directly, so the page's size is taken exactly, without clamping or proportional
        // adjustment.
        m_newImageSize = m_pageSize;
        if (m_sizeUnit == qik::ImageSizeUnit::pixels) {
            m_sizeUnit = qik::ImageSizeUnit::inches;
        }
    }
}

double ImageSizeModel::shown(bool width) const {
    const auto pixels = static_cast<double>(side(m_newImageSize, width));
    switch (m_sizeUnit) {
    case qik::ImageSizeUnit::percent:
        // Without resampling the percentage is that of the printed size: a page at 300 pixels per
        // inch set to 150 prints twice as large and shows 2.0, that is 200 %.
        return m_isResampling ? pixels / static_cast<double>(side(m_pageSize, width))
                              : m_pageResolution / m_newResolution;
    case qik::ImageSizeUnit::pixels:
        return pixels;
    default:
        return qik::lengthFromPixels(pixels, m_sizeUnit, m_newResolution);
    }
}

double ImageSizeModel::shownResolution() const {
    return m_resolutionUnit == qik::ResolutionUnit::pixelsPerCentimeter ? m_newResolution / qik::centimetersPerInch
                                                                        : m_newResolution;
}

NumberFieldRule ImageSizeModel::sizeFieldRule(bool width) const {
    switch (m_sizeUnit) {
    case qik::ImageSizeUnit::percent:
        // The bound is a fraction: 0.0001 is 0.01 %, the smallest step that two decimals can show.
        return {.minimum = 0.0001, .maximum = std::nullopt, .decimals = 2, .percent = true};
    case qik::ImageSizeUnit::pixels:
        return {.minimum = 1, .maximum = static_cast<double>(sideLimit(width)), .decimals = 0};
    default:
        // Lengths have no upper bound here because enter clamps the resulting pixels or
        // resolution.
        return {.minimum = 0.01, .maximum = std::nullopt, .decimals = 2};
    }
}

NumberFieldRule ImageSizeModel::resolutionFieldRule() { return {.minimum = 0.01, .decimals = 2}; }

void ImageSizeModel::enter(bool width, double value) {
    const auto pageSide = static_cast<double>(side(m_pageSize, width));
    if (m_isResampling) {
        double pixels = value;
        // A percentage refers to the page's side, not to the current new size, so entering 50 %
        // twice does not halve twice. On a side of 1000, 0.3333 gives 333.3 and is rounded up to
        // 334.
        if (m_sizeUnit == qik::ImageSizeUnit::percent) {
            pixels = value * pageSide;
        } else if (m_sizeUnit != qik::ImageSizeUnit::pixels) {
            pixels = qik::pixelsFromLength(value, m_sizeUnit, m_newResolution);
        }
        setSide(width, ceiledSide(pixels));
        return;
    }
    if (m_sizeUnit == qik::ImageSizeUnit::pixels) {
        // The unit cannot be chosen without resampling.
        return;
    }
    // Without resampling a length or a percentage sets how densely the same pixels print.
    const double resolution = m_sizeUnit == qik::ImageSizeUnit::percent
                                  ? m_pageResolution / value
                                  : pageSide * qik::unitsPerInch(m_sizeUnit) / value;
    // A page 3000 pixels wide entered as 10 inches gives 3000 * 1 / 10 = 300 pixels per inch. Both
    // sides share this resolution, so the other length follows by itself. The typed value is a
    // divisor and must not be zero; the percent and length rules start above it.
    m_newResolution = qik::clampedResolution(resolution);
}

// Passing the other side unchanged is what lets setNewImageSize see a change of one side and apply
// the proportions.
void ImageSizeModel::setSide(bool width, std::int64_t pixels) {
    setNewImageSize(width ? qic::IntegralSize{pixels, m_newImageSize.height}
                          : qic::IntegralSize{m_newImageSize.width, pixels});
}

// Stored per inch whatever the unit: 100 per centimetre becomes 254. The pixel size is untouched,
// so shown lengths change instead.
void ImageSizeModel::enterResolution(double value) {
    m_newResolution = qik::clampedResolution(
        m_resolutionUnit == qik::ResolutionUnit::pixelsPerCentimeter ? value * qik::centimetersPerInch : value);
}

fnd::plist::Dictionary ImageSizeModel::presetSettings() const {
    fnd::plist::Dictionary settings;
    writeSides(settings, m_sizeUnit, m_newImageSize, m_newResolution);
    const bool perCentimeter = m_resolutionUnit == qik::ResolutionUnit::pixelsPerCentimeter;
    settings.set("Resolution",
                 qik::presetNumberText(perCentimeter ? m_newResolution / qik::centimetersPerInch : m_newResolution) +
                     (perCentimeter ? " px/cm" : " px/in"));
    return settings;
}

bool ImageSizeModel::applyPresetSettings(const fnd::plist::Dictionary& settings) {
    const auto preset = qik::readPageSizePreset(settings, static_cast<double>(m_newImageSize.width),
                                                static_cast<double>(m_newImageSize.height), m_newResolution, true);
    if (!preset) {
        return false;
    }
    // A preset may bring any width, height and unit, so resampling goes on and proportions go off
    // before they are taken over. With proportions still on, setting the height below would
    // recompute the width just set.
    m_isResampling = true;
    m_isResizingProportionally = false;
    if (preset->resolutionUnit) {
        m_resolutionUnit = *preset->resolutionUnit;
    }
    // Values the preset leaves out keep their present state.
    if (preset->resolution) {
        m_newResolution = *preset->resolution;
    }
    if (preset->sizeUnit) {
        m_sizeUnit = *preset->sizeUnit;
    }
    setSide(true, ceiledSide(preset->widthPixels));
    setSide(false, ceiledSide(preset->heightPixels));
    return true;
}

std::optional<ImageSizeModel::Quality> ImageSizeModel::quality(int tag, qic::IntegralSize pageSize) const {
    if (tag == automaticQualityTag) {
        // Growth on either side is enough: 100 × 100 to 120 × 50 counts as growing, an unchanged
        // size does not. The comparison uses the size passed in, not the model's own page, so
        // pages of different sizes can get different answers.
        const bool grows = m_newImageSize.width > pageSize.width || m_newImageSize.height > pageSize.height;
        return grows ? Quality::bicubicSmooth : Quality::bicubicSharp;
    }
    return qik::PixelBufferTransformAffine::qualityWithTag(tag);
}

// --- Canvas size

CanvasSizeModel::CanvasSizeModel(qic::IntegralSize pageSize, double pageResolution)
    : m_pageSize(pageSize), m_pageResolution(pageResolution), m_newImageSize(pageSize) {}

void CanvasSizeModel::setNewImageSize(double width, double height) {
    const auto rounded = [](double v) { return qik::clampedSide(std::isfinite(v) ? std::round(v) : v); };
    m_newImageSize = {rounded(width), rounded(height)};
}

double CanvasSizeModel::shown(bool width) const {
    const auto pageSide = static_cast<double>(side(m_pageSize, width));
    double v = static_cast<double>(side(m_newImageSize, width));
    // The difference is taken in pixels before the unit is applied: a page side of 800 with a new
    // side of 1000 shows 200 pixels or 25 % in relative mode, 125 % otherwise.
    if (m_isResizingRelatively) {
        v -= pageSide;
    }
    switch (m_sizeUnit) {
    case qik::ImageSizeUnit::percent:
        return v / pageSide;
    case qik::ImageSizeUnit::pixels:
        return v;
    default:
        return qik::lengthFromPixels(v, m_sizeUnit, m_pageResolution);
    }
}

NumberFieldRule CanvasSizeModel::sizeFieldRule(bool width) const {
    const auto pageSide = static_cast<double>(side(m_pageSize, width));
    const auto limit = static_cast<double>(sideLimit(width));
    double minimum = 1;
    double maximum = limit;
    if (m_isResizingRelatively) {
        // Bounds are worked out in pixels and converted afterwards, so they mean the same in every
        // unit. A page side of 101 allows a reduction of floor(100 * 0.5) = 50 pixels.
        minimum = -std::floor((pageSide - 1) * 0.5);
        maximum = std::floor((limit - pageSide) * 0.5);
    }
    switch (m_sizeUnit) {
    case qik::ImageSizeUnit::percent:
        return {.minimum = minimum / pageSide, .maximum = maximum / pageSide, .decimals = 2, .percent = true};
    case qik::ImageSizeUnit::pixels:
        return {.minimum = minimum, .maximum = maximum, .decimals = 0};
    default:
        return {.minimum = qik::lengthFromPixels(minimum, m_sizeUnit, m_pageResolution),
                .maximum = qik::lengthFromPixels(maximum, m_sizeUnit, m_pageResolution),
                .decimals = 0};
    }
}

void CanvasSizeModel::enter(bool width, double value) {
    const auto pageSide = static_cast<double>(side(m_pageSize, width));
    double pixels = value;
    if (m_sizeUnit == qik::ImageSizeUnit::percent) {
        pixels = value * pageSide;
    } else if (m_sizeUnit != qik::ImageSizeUnit::pixels) {
        pixels = qik::pixelsFromLength(value, m_sizeUnit, m_pageResolution);
    }
    // Reverses shown, so the page's side is added only after conversion to pixels: 25 % of 800 is
    // 200, giving 1000.
    if (m_isResizingRelatively) {
        pixels += pageSide;
    }
    // The other side goes back in as it is; canvas sides are independent of each other.
    const auto other = static_cast<double>(side(m_newImageSize, !width));
    setNewImageSize(width ? pixels : other, width ? other : pixels);
}

fnd::plist::Dictionary CanvasSizeModel::presetSettings() const {
    fnd::plist::Dictionary settings;
    // The full new size is written even in relative mode, not the difference.
    writeSides(settings, m_sizeUnit, m_newImageSize, m_pageResolution);
    return settings;
}

bool CanvasSizeModel::applyPresetSettings(const fnd::plist::Dictionary& settings) {
    const auto preset = qik::readPageSizePreset(settings, static_cast<double>(m_newImageSize.width),
                                                static_cast<double>(m_newImageSize.height), m_pageResolution, false);
    if (!preset) {
        return false;
    }
    if (preset->sizeUnit) {
        m_sizeUnit = *preset->sizeUnit;
    }
    // Relative mode stays as it was, so the preset's size may then be shown as a difference from
    // the page. The second call reads the width that the first has just stored.
    setNewImageSize(preset->widthPixels, static_cast<double>(m_newImageSize.height));
    setNewImageSize(static_cast<double>(m_newImageSize.width), preset->heightPixels);
    return true;
}

} // namespace corvalo
