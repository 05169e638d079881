/*
 * Mixes each output channel from the input's three colours with a single colour matrix, and
 * carries the weights through the keyed, preset and PSD forms. Four records in m_data hold the
 * state, one for each output colour and one for the grey mix; the monochrome switch decides which
 * of them are rendered. Edits, presets, PSD reading and copying pass through setData(), which
 * compares, stores, registers undo and notifies. It stores what it is given, so the preset and PSD
 * readers clamp first, while decode() writes range-checked records straight into the slots.
 */
#include "QuorvinImageKit/AdjustmentFilters/ChannelMixerFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ColorAdjustmentFields.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <cmath>

namespace qik {

namespace {

using ChannelData = ChannelMixerFilter::ChannelData;
using Channel = ChannelMixerFilter::Channel;

// isMonochrome() and setMonochrome() address this entry by position 0, so a parameter added in
// front of it would break them.
constexpr std::array<FilterParameter, 1> channelMixerParameters{{
    {.key = "isMonochrome",
     .type = FilterParameter::Type::toggle,
     .codingKey = "Is Monochrome",
     .presetKey = "Is Monochrome",
     .title = "Monochrome"},
}};
// Listed in the order of the enum's values. One index i therefore serves this array, kChannelKeys
// and m_data alike, and the three have to stay aligned.
constexpr std::array<Channel, 4> kChannels{Channel::red, Channel::green, Channel::blue, Channel::monochrome};
constexpr std::array<std::string_view, 4> kChannelKeys{"Red", "Green", "Blue", "Gray"};

struct Field {
    double ChannelData::*member;
    std::string_view key;
};
// The order matters beyond encoding: a preset list stores its four numbers in this sequence, and
// setPresetProperties() matches number k to field k.
constexpr std::array<Field, 4> kFields{{{&ChannelData::red, "Red"},
                                        {&ChannelData::green, "Green"},
                                        {&ChannelData::blue, "Blue"},
                                        {&ChannelData::constant, "Constant"}}};

// Infinity is brought to the nearer bound, but NaN comes out as NaN. Callers with floating-point
// input test for finite values beforehand; the PSD reader divides integers and needs no test.
double clampedValue(double v) {
    return clampedInto(v, ChannelMixerFilter::minimumValue, ChannelMixerFilter::maximumValue);
}

} // namespace

void ChannelData::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    for (const Field& field : kFields) {
        c.encode(field.key, this->*field.member);
    }
}

// A field missing from a record becomes 0, not the channel's default. A "Red" record without its
// "Red" field thus has no red weight, whereas a missing record as a whole keeps the identity.
ChannelData ChannelData::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    ChannelData data;
    for (const Field& field : kFields) {
        data.*field.member = qtk::decodeIfPresent<double>(c, field.key, ChannelMixerFilter::minimumValue,
                                                          ChannelMixerFilter::maximumValue)
                                 .value_or(0);
    }
    return data;
}

// The grey weights add up to 0.4 + 0.4 + 0.2 = 1, so white stays white in monochrome. These
// numbers repeat the initialiser of m_data and must match it: encode() leaves out records equal to
// them, and decode() then relies on what a new filter holds.
ChannelData ChannelMixerFilter::defaultData(Channel channel) {
    switch (channel) {
    case Channel::red:
        return {1, 0, 0, 0};
    case Channel::green:
        return {0, 1, 0, 0};
    case Channel::blue:
        return {0, 0, 1, 0};
    case Channel::monochrome:
        break;
    }
    return {0.4, 0.4, 0.2, 0};
}

ChannelMixerFilter::ChannelMixerFilter() : Filter(channelMixerParameters) {}

std::shared_ptr<ChannelMixerFilter> ChannelMixerFilter::make() {
    auto filter = std::shared_ptr<ChannelMixerFilter>(new ChannelMixerFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// Records go directly into the slots, so decoding them registers no undo step and notifies no
// observer. A missing key leaves the default in place, the counterpart of what encode() omits.
std::shared_ptr<ChannelMixerFilter> ChannelMixerFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    filter->decodeParameters(decoder);
    const auto c = decoder.container();
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
        if (auto record = c.decodeIfPresent<ChannelData>(kChannelKeys[i])) {
            filter->m_data[i] = *record;
        }
    }
    return filter;
}

void ChannelMixerFilter::encode(fnd::Encoder& encoder) const {
    Filter::encode(encoder);
    auto c = encoder.container();
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
        const bool isGray = kChannels[i] == Channel::monochrome;
        if (m_data[i] != defaultData(kChannels[i]) || (isGray && isMonochrome())) {
            c.encode(kChannelKeys[i], m_data[i]);
        }
    }
}

// The mixing records are members of this class, so they are carried over separately after the
// base's settings. A channel still at its default returns early in setData().
std::shared_ptr<Filter> ChannelMixerFilter::copy() const {
    auto filter = make();
    copySettings(*filter);
    for (const Channel channel : kChannels) {
        filter->setData(channel, data(channel));
    }
    return filter;
}

void ChannelMixerFilter::changed() {
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

// The undo step holds the channel and a copy of the old record, and goes through setData() itself.
// Undoing therefore registers the opposite step and notifies in the same way. The new record is in
// its slot before changed() runs, so an observer reads the current value.
void ChannelMixerFilter::setData(Channel channel, const ChannelData& value) {
    ChannelData& slot = m_data[static_cast<std::size_t>(channel)];
    if (value == slot) {
        return;
    }
    const ChannelData previous = std::exchange(slot, value);
    registerSettingUndo(
        [channel, previous](Filter& f) { static_cast<ChannelMixerFilter&>(f).setData(channel, previous); });
    changed();
}

// In monochrome all three rows point at the same record, so red, green and blue come out equal.
// With the default grey mix, a pixel (1, 0.5, 0) gives 0.4 + 0.2 + 0 = 0.6 in each. The fourth
// component of the colour rows is 0 and the alpha row is (0, 0, 0, 1), so alpha neither feeds the
// colours nor changes.
ci::Image ChannelMixerFilter::filteredImage(const ci::Image& input) const {
    const auto row = [](const ChannelData& d) { return ci::Vector{d.red, d.green, d.blue, 0}; };
    const ChannelData& r = isMonochrome() ? data(Channel::monochrome) : data(Channel::red);
    const ChannelData& g = isMonochrome() ? data(Channel::monochrome) : data(Channel::green);
    const ChannelData& b = isMonochrome() ? data(Channel::monochrome) : data(Channel::blue);
    return input.applyingFilter(
        "CIColorMatrix", {{std::string(ci::kInputRVectorKey), row(r)},
                          {std::string(ci::kInputGVectorKey), row(g)},
                          {std::string(ci::kInputBVectorKey), row(b)},
                          {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                          {std::string(ci::kInputBiasVectorKey), ci::Vector{r.constant, g.constant, b.constant, 0}}});
}

// All four records are written here, even at their defaults, unlike in encode().
fnd::plist::Dictionary ChannelMixerFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = Filter::presetProperties(includingDefaults);
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
        const ChannelData& d = m_data[i];
        properties.set(std::string(kChannelKeys[i]),
                       fnd::plist::Array{fnd::plist::Value(d.red), fnd::plist::Value(d.green),
                                         fnd::plist::Value(d.blue), fnd::plist::Value(d.constant)});
    }
    return properties;
}

void ChannelMixerFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
        const auto* value = properties.find(kChannelKeys[i]);
        const auto* list = value ? value->getIf<fnd::plist::Array>() : nullptr;
        if (!list || list->size() < 4) {
            continue;
        }
        std::array<std::optional<double>, 4> numbers;
        bool allNumbers = true;
        // All four entries are converted before any is assigned, so one entry of another type
        // drops the whole list. A non-finite number costs only its own field: (3, NaN, 0.5, 0)
        // sets red to 2, leaves green alone, and sets blue to 0.5 and the constant to 0.
        for (std::size_t k = 0; k < 4; ++k) {
            numbers[k] = presetNumber(&(*list)[k]);
            allNumbers = allNumbers && numbers[k];
        }
        if (!allNumbers) {
            continue;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            if (!std::isfinite(*numbers[k])) {
                continue;
            }
            // Read afresh for each number, so the fields assigned in earlier rounds are kept.
            ChannelData record = m_data[i];
            record.*kFields[k].member = clampedValue(*numbers[k]);
            setData(kChannels[i], record);
        }
    }
}

std::vector<std::uint8_t> ChannelMixerFilter::channelMixerData() const {
    // Runs before anything is written and covers all four records, including those the current
    // mode will not write. Clamping alone would not do, as it lets NaN through and turns infinity
    // into a bound.
    for (const ChannelData& d : m_data) {
        for (const Field& field : kFields) {
            if (!std::isfinite(d.*field.member)) {
                qio::throwPSDError(qio::PSDErrorCode::writeParameterError);
            }
        }
    }
    qio::PSDWriter writer;
    writer.reserve(psdBlockSize);
    writer.appendInt16(1);
    writer.appendInt16(isMonochrome() ? 1 : 0);
    // Five 16-bit values make 10 bytes, so the two header fields and four records give 4 + 4 × 10
    // = 44, the reserved size. The zero in fourth place is skipped on reading. A weight of 0.29 is
    // written as 29 and −2 as −200.
    const auto record = [&](const ChannelData& d) {
        writer.appendInt16(truncatedScaled(clampedValue(d.red), 100));
        writer.appendInt16(truncatedScaled(clampedValue(d.green), 100));
        writer.appendInt16(truncatedScaled(clampedValue(d.blue), 100));
        writer.appendInt16(0);
        writer.appendInt16(truncatedScaled(clampedValue(d.constant), 100));
    };
    // The block holds one mode's weights. Monochrome repeats the grey mix in all four records and
    // drops the colour weights; colour mode ends with a record of zeros and drops the grey mix.
    if (isMonochrome()) {
        for (int i = 0; i < 4; ++i) {
            record(data(Channel::monochrome));
        }
    } else {
        record(data(Channel::red));
        record(data(Channel::green));
        record(data(Channel::blue));
        record({});
    }
    return writer.takeData();
}

void ChannelMixerFilter::readChannelMixerData(std::span<const std::uint8_t> data) {
    qio::PSDScanner scanner(data);
    if (scanner.scanInt16() != 1) {
        qio::throwPSDError(qio::PSDErrorCode::readUnsupportedContentVersion);
    }
    setMonochrome(scanner.scanInt16() != 0);
    const auto readValue = [&] { return clampedValue(static_cast<double>(scanner.scanInt16()) / 100); };
    for (const Channel channel : {Channel::red, Channel::green, Channel::blue}) {
        // Assigns one field at a time as it is read, each as its own change. The member function
        // needs this-> because the parameter named data hides it.
        const auto assign = [&](double ChannelData::*member, double value) {
            ChannelData record = this->data(channel);
            record.*member = value;
            setData(channel, record);
        };
        assign(&ChannelData::red, readValue());
        assign(&ChannelData::green, readValue());
        assign(&ChannelData::blue, readValue());
        static_cast<void>(scanner.scanInt16());
        assign(&ChannelData::constant, readValue());
    }
    // The fourth record carries nothing the model keeps.
    for (int i = 0; i < 5; ++i) {
        // The values are still scanned, so a block that ends inside the last record fails here.
        static_cast<void>(scanner.scanInt16());
    }
    // The writer repeats the grey mix in every record, so the red one supplies it. The three
    // colour records have by now been overwritten with the block's contents as well.
    if (isMonochrome()) {
        setData(Channel::monochrome, this->data(Channel::red));
    }
}

AdjustmentPSDBlocks ChannelMixerFilter::taggedPSDData() const {
    AdjustmentPSDBlocks blocks;
    blocks[qio::PSDFourCharCode::literal(psdKey)] = channelMixerData();
    return blocks;
}

void ChannelMixerFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks) {
    const auto found = blocks.find(qio::PSDFourCharCode::literal(psdKey));
    if (found == blocks.end()) {
        return;
    }
    readChannelMixerData(found->second);
}

} // namespace qik
