/*
 * Holds nine records of four ink corrections and one relative switch, and moves them between the
 * keyed form, preset dictionaries, a PSD block and the kernel call. The records sit in
 * m_corrections in the order of SelectiveColorRange, and the key tables here must follow that
 * order. Edits, presets and PSD data go through setCorrection(), which registers undo and
 * announces the change, while decode() fills the records of a new filter directly. The switch is a
 * declared parameter kept by the base class.
 */
#include "QuorvinImageKit/AdjustmentFilters/SelectiveColorFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ColorAdjustmentFields.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ColorAdjustmentKernels.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <cmath>

namespace qik {

namespace {

using CorrectionData = SelectiveColorFilter::CorrectionData;

constexpr std::array<FilterParameter, 1> selectiveColorParameters{{
    {.key = "isRelative",
     .type = FilterParameter::Type::toggle,
     .defaultValue = 1,
     .codingKey = "Is Relative",
     .presetKey = "Is Relative",
     .title = "Relative"},
}};
// Indexed by the enum's value, so the order must match SelectiveColorRange: neutral is 7 and finds
// "Neutral".
constexpr std::array<std::string_view, 9> kRangeKeys{"Red",     "Yellow", "Green",   "Cyan", "Blue",
                                                     "Magenta", "White",  "Neutral", "Black"};

// Ties a field to its key, so that one loop over kComponents can serve the keyed form, the presets
// and the PSD block.
struct Component {
    double CorrectionData::*member;
    std::string_view key;
};
// This is also the order of the four numbers of each range in the PSD block. Reordering the
// entries would swap inks when existing blocks are read.
constexpr std::array<Component, 4> kComponents{{{&CorrectionData::cyan, "Cyan"},
                                                {&CorrectionData::magenta, "Magenta"},
                                                {&CorrectionData::yellow, "Yellow"},
                                                {&CorrectionData::black, "Black"}}};

// NaN is unequal to itself, so a record holding one would never match the stored record in
// setCorrection() and would count as a change each time.
bool selectiveHasNaN(const CorrectionData& c) {
    return std::isnan(c.cyan) || std::isnan(c.magenta) || std::isnan(c.yellow) || std::isnan(c.black);
}

// The kernel call in filteredImage() gets each range's inks in this order.
ci::Vector vectorOf(const CorrectionData& c) { return ci::Vector{c.cyan, c.magenta, c.yellow, c.black}; }

} // namespace

std::string_view SelectiveColorFilter::rangeKey(SelectiveColorRange range) {
    return kRangeKeys[static_cast<std::size_t>(range)];
}

void CorrectionData::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    for (const Component& component : kComponents) {
        // A zero can be left out because decode() reads a missing key as 0.
        if (this->*component.member != 0) {
            c.encode(component.key, this->*component.member);
        }
    }
}

CorrectionData CorrectionData::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    CorrectionData data;
    for (const Component& component : kComponents) {
        data.*component.member = qtk::decodeIfPresent<double>(c, component.key, -1.0, 1.0).value_or(0);
    }
    return data;
}

SelectiveColorFilter::SelectiveColorFilter() : Filter(selectiveColorParameters) {}

std::shared_ptr<SelectiveColorFilter> SelectiveColorFilter::make() {
    auto filter = std::shared_ptr<SelectiveColorFilter>(new SelectiveColorFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::shared_ptr<SelectiveColorFilter> SelectiveColorFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    // The version is checked before the corrections are read, so a refused version fails before
    // its range objects are interpreted.
    checkVersion(decoder);
    const auto c = decoder.container();
    for (std::size_t r = 0; r < kRangeKeys.size(); ++r) {
        if (auto correction = c.decodeIfPresent<CorrectionData>(kRangeKeys[r])) {
            // Assigned without setCorrection(), so decoding registers no undo step for a
            // correction and announces none. A range that is absent keeps the zeros of the new
            // filter.
            filter->m_corrections[r] = *correction;
        }
    }
    filter->decodeParameterValues(decoder);
    return filter;
}

void SelectiveColorFilter::encode(fnd::Encoder& encoder) const {
    encodeBaseKeys(encoder);
    encodeVersion(encoder);
    auto c = encoder.container();
    for (std::size_t r = 0; r < kRangeKeys.size(); ++r) {
        if (!m_corrections[r].isZero()) {
            c.encode(kRangeKeys[r], m_corrections[r]);
        }
    }
    encodeParameters(encoder);
}

// The corrections are not declared parameters, so they are carried over one by one. Ranges that
// are zero return early in setCorrection(), as the new filter already holds zeros.
std::shared_ptr<Filter> SelectiveColorFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    for (const SelectiveColorRange range : ranges) {
        filter->setCorrection(range, correction(range));
    }
    filter->setRelative(isRelative());
    return filter;
}

// Called after the new record is stored, so an observer that reads the filter here sees the new
// value.
void SelectiveColorFilter::changed() {
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

void SelectiveColorFilter::setCorrection(SelectiveColorRange range, const CorrectionData& correction) {
    CorrectionData& slot = m_corrections[static_cast<std::size_t>(range)];
    if (selectiveHasNaN(correction) || correction == slot) {
        return;
    }
    const CorrectionData previous = std::exchange(slot, correction);
    // Undoing calls setCorrection() again with the old record, so it passes the same checks,
    // announces the change and registers the opposite step. The range and the record are captured
    // by value and do not depend on the caller's arguments.
    registerSettingUndo(
        [range, previous](Filter& f) { static_cast<SelectiveColorFilter&>(f).setCorrection(range, previous); });
    changed();
}

ci::Image SelectiveColorFilter::filteredImage(const ci::Image& input) const {
    using R = SelectiveColorRange;
    // The kernel takes blacks, neutrals, whites: the reverse of the storage order.
    return selectiveColorAdjusted(
        input, vectorOf(correction(R::red)), vectorOf(correction(R::yellow)), vectorOf(correction(R::green)),
        vectorOf(correction(R::cyan)), vectorOf(correction(R::blue)), vectorOf(correction(R::magenta)),
        vectorOf(correction(R::black)), vectorOf(correction(R::neutral)), vectorOf(correction(R::white)), isRelative());
}

fnd::plist::Dictionary SelectiveColorFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    for (std::size_t r = 0; r < kRangeKeys.size(); ++r) {
        // Ranges at zero are written too, unlike in encode(). setPresetProperties() leaves a
        // missing range as it is, so without the zeros a preset could not clear a correction made
        // earlier.
        fnd::plist::Dictionary entry;
        for (const Component& component : kComponents) {
            entry.set(std::string(component.key), m_corrections[r].*component.member);
        }
        properties.set(std::string(kRangeKeys[r]), std::move(entry));
    }
    addParameterPresets(properties);
    return properties;
}

void SelectiveColorFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    for (std::size_t r = 0; r < kRangeKeys.size(); ++r) {
        const auto* value = properties.find(kRangeKeys[r]);
        const auto* entry = value ? value->getIf<fnd::plist::Dictionary>() : nullptr;
        if (!entry) {
            continue;
        }
        CorrectionData data;
        for (const Component& component : kComponents) {
            // Kept within the range the "selc" fields can hold; NaN makes the record ignored.
            data.*component.member = clampedInto(presetNumber(entry->find(component.key)).value_or(0), -1, 1);
        }
        // ranges[r] and kRangeKeys[r] mean the same range because both follow the enum. Each range
        // that differs is a change of its own, with its own undo registration and announcement.
        setCorrection(ranges[r], data);
    }
    applyParameterPresets(properties);
}

std::vector<std::uint8_t> SelectiveColorFilter::selectiveColorData() const {
    qio::PSDWriter writer;
    // The size is 4 bytes for the version and the mode, 8 for the four zeros, and 9 ranges × 4
    // inks × 2 bytes = 72, together 84.
    writer.reserve(84);
    writer.appendInt16(1);
    // The stored flag is the reverse of the property: 0 is relative and 1 is absolute. The reader
    // takes any number other than 0 as absolute.
    writer.appendInt16(isRelative() ? 0 : 1);
    // These eight bytes are as long as one range's record and come before the reds. The reader
    // must skip the same amount, or every correction would shift to another range.
    for (int i = 0; i < 4; ++i) {
        writer.appendInt16(0);
    }
    // Fractions are stored as percentages, so −0.5 is written as −50.
    for (const CorrectionData& data : m_corrections) {
        for (const Component& component : kComponents) {
            // Setters and readers keep values within −1...1; a value from elsewhere is held
            // to what the field means rather than wrapped by the 16-bit store.
            writer.appendInt16(truncatedScaled(clampedInto(data.*component.member, -1, 1), 100));
        }
    }
    return writer.takeData();
}

void SelectiveColorFilter::readSelectiveColorData(std::span<const std::uint8_t> data) {
    qio::PSDScanner scanner(data);
    if (scanner.scanInt16() != 1) {
        throw qio::PSDError(qio::PSDErrorCode::readUnsupportedContentVersion);
    }
    setRelative(scanner.scanInt16() == 0);
    for (int i = 0; i < 4; ++i) {
        (void)scanner.scanInt16();
    }
    for (const SelectiveColorRange range : ranges) {
        for (const Component& component : kComponents) {
            // The record is fetched again for each ink, so the inks already read from this block
            // are kept while the next one is replaced. A range can therefore go through up to four
            // separate changes.
            CorrectionData record = correction(range);
            // A stored −50 becomes −0.5, and 250 becomes 2.5 and is held at 1.
            record.*component.member = clampedInto(static_cast<double>(scanner.scanInt16()) / 100, -1, 1);
            setCorrection(range, record);
        }
    }
}

AdjustmentPSDBlocks SelectiveColorFilter::taggedPSDData() const {
    AdjustmentPSDBlocks blocks;
    blocks[qio::PSDFourCharCode::literal(psdKey)] = selectiveColorData();
    return blocks;
}

void SelectiveColorFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks) {
    const auto found = blocks.find(qio::PSDFourCharCode::literal(psdKey));
    if (found == blocks.end()) {
        return;
    }
    readSelectiveColorData(found->second);
}

} // namespace qik
