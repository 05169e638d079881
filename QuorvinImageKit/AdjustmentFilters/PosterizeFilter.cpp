#include "QuorvinImageKit/AdjustmentFilters/PosterizeFilter.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ToneFilterSupport_p.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/ToneKernels.hpp"

#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

namespace {

constexpr std::string_view kPosterizeVersionKey = "Version";
constexpr std::string_view kLevelsKey = "Levels";
constexpr std::string_view kLevelsSetting = "levels";

} // namespace

std::shared_ptr<PosterizeFilter> PosterizeFilter::make() {
    auto filter = std::shared_ptr<PosterizeFilter>(new PosterizeFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image PosterizeFilter::filteredImage(const ci::Image& input) const {
    return qik_posterized(input, static_cast<int>(m_levels)).value_or(input);
}

void PosterizeFilter::setLevels(std::int64_t levels) {
    const std::int64_t next = std::clamp(levels, levelsMin, levelsMax);
    if (next == m_levels) {
        return;
    }
    const std::int64_t previous = std::exchange(m_levels, next);
    registerSettingUndo([previous](Filter& f) { static_cast<PosterizeFilter&>(f).setLevels(previous); });
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

std::vector<FilterSetting> PosterizeFilter::settings() const {
    return {{std::string(kLevelsSetting), FilterSetting::Kind::number, static_cast<double>(levelsMin),
             static_cast<double>(levelsMax)}};
}

std::optional<double> PosterizeFilter::settingValue(std::string_view key) const {
    return key == kLevelsSetting ? std::optional<double>(static_cast<double>(m_levels)) : Filter::settingValue(key);
}

void PosterizeFilter::setSettingValue(std::string_view key, std::optional<double> value) {
    if (key == kLevelsSetting) {
        if (value && !std::isnan(*value)) {
            const double limited = std::clamp(*value, static_cast<double>(levelsMin), static_cast<double>(levelsMax));
            setLevels(static_cast<std::int64_t>(std::lround(limited)));
        }
        return;
    }
    Filter::setSettingValue(key, value);
}

fnd::plist::Dictionary PosterizeFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = Filter::presetProperties(includingDefaults);
    properties.set(std::string(kLevelsKey), m_levels);
    return properties;
}

void PosterizeFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    const auto* value = properties.find(kLevelsKey);
    if (const auto* levels = value ? value->getIf<std::int64_t>() : nullptr) {
        setLevels(*levels);
    }
}

void PosterizeFilter::encode(fnd::Encoder& encoder) const {
    Filter::encode(encoder);
    auto c = encoder.container();
    c.encode(kPosterizeVersionKey, 1);
    c.encode(kLevelsKey, m_levels);
}

std::shared_ptr<PosterizeFilter> PosterizeFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    const auto c = decoder.container();
    if (const auto version = c.decodeIfPresent<std::int64_t>(kPosterizeVersionKey); version && *version >= 2) {
        throw ImageKitError::makeError(ImageKitErrorKind::newerFilterVersion);
    }
    if (const auto levels = c.decodeIfPresent<std::int64_t>(kLevelsKey)) {
        filter->m_levels = std::clamp(*levels, levelsMin, levelsMax);
    }
    return filter;
}

std::shared_ptr<Filter> PosterizeFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    filter->setLevels(m_levels);
    return filter;
}

TaggedPSDBlocks PosterizeFilter::taggedPSDData() const {
    qio::PSDWriter writer;
    writer.appendInt16(m_levels);
    writer.appendInt16(0);
    return {{qio::PSDFourCharCode::literal(psdKey), writer.takeData()}};
}

void PosterizeFilter::readTaggedPSDData(const TaggedPSDBlocks& blocks) {
    const auto* data = tone::block(blocks, psdKey);
    if (!data) {
        return;
    }
    qio::PSDScanner scanner(*data);
    setLevels(scanner.scanInt16());
    (void)scanner.scanInt16();
}

} // namespace qik
