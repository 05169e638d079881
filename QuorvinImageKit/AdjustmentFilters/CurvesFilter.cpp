/*
 * Maps an image's colour through three channel curves and then one composite curve, and edits
 * those curves from control points, eyedropper samples, keyed archives and PSD blocks. Edits
 * gather in setCurvesData(), which compares, swaps, registers the undo and then informs the
 * observer and the panes. Decoding is the exception: it writes the lists straight into the new
 * filter. A press or drag with an eyedropper armed goes from sampleTargetColor() to
 * sampleInputColor() for a colour and on to applySample(), which turns it into control points. The
 * eyedroppers' target colours are kept apart from the curves, in the user defaults.
 */
#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"

#include <cmath>
#include <span>

namespace qik {

namespace {

using Curve = CurvesData::Curve;

constexpr std::string_view kCurvesVersionKey = "Version";
constexpr std::string_view kGrayEntry = "Neutral Point";
// Pairs each curve with its archive key. encode() and decode() both walk this table, so a key
// changed here changes the written form and stops older archives' lists from being found.
constexpr std::array<std::pair<Curve, std::string_view>, 4> kCurveKeys{{
    {Curve::gray, "Control Points"},
    {Curve::red, "Red Control Points"},
    {Curve::green, "Green Control Points"},
    {Curve::blue, "Blue Control Points"},
}};
// The curves that take a sampled component. The composite is left out because applySample() resets
// it separately.
constexpr std::array<Curve, 3> kCurvesChannels{Curve::red, Curve::green, Curve::blue};

// A view without a copy: the map passed in has to outlive the returned span.
std::span<const double> span(const CurvesData::Map& map) { return {map.data(), map.size()}; }

// The composite curve has no component of its own and gives 0. The callers here pass channels from
// kCurvesChannels, so they do not reach that case.
double component(const qic::PixelRGBA32& color, Curve channel) {
    switch (channel) {
    case Curve::red:
        return color.red();
    case Curve::green:
        return color.green();
    case Curve::blue:
        return color.blue();
    case Curve::gray:
        break;
    }
    return 0;
}

} // namespace

// The constructor is private, which std::make_shared cannot reach, hence the plain new. decode()
// and copy() start from this method too, so their filters also pick up the stored target colours.
std::shared_ptr<CurvesFilter> CurvesFilter::make() {
    auto filter = std::shared_ptr<CurvesFilter>(new CurvesFilter);
    filter->setUpDefaults();
    filter->loadTargetColors();
    filter->finishCreation();
    return filter;
}

// The shortcut needs all three channels to be identities; with one edited curve the three tables
// go to the mapping together. If the mapping yields no image, the input passes through unchanged.
ci::Image CurvesFilter::applyingChannelMaps(const ci::Image& input) const {
    if (m_curvesData.isIdentityMap(Curve::red) && m_curvesData.isIdentityMap(Curve::green) &&
        m_curvesData.isIdentityMap(Curve::blue)) {
        return input;
    }
    return qic::mapped(input, span(m_curvesData.redMap()), span(m_curvesData.greenMap()), span(m_curvesData.blueMap()))
        .value_or(input);
}

// The composite runs on the result of the channel curves, so red ends as gray(red(r)). If red
// takes 0.2 to 0.4 and the composite takes 0.4 to 0.5, the output is 0.5; swapping the stages
// would give another result.
ci::Image CurvesFilter::filteredImage(const ci::Image& input) const {
    const ci::Image channels = applyingChannelMaps(input);
    if (m_curvesData.isIdentityMap(Curve::gray)) {
        return channels;
    }
    const auto gray = span(m_curvesData.grayMap());
    // One table serves the three channels. Should this mapping fail, the channel curves' result is
    // still returned.
    return qic::mapped(channels, gray, gray, gray).value_or(channels);
}

void CurvesFilter::setCurvesData(CurvesData curves) {
    if (curves == m_curvesData) {
        m_curvesData = std::move(curves); // keeps a name that came with the same curves
        return;
    }
    // The old value moves into the undo closure. Undoing calls this same method, so it registers
    // the opposite step and informs the observer and the panes just as a direct edit does.
    CurvesData previous = std::exchange(m_curvesData, std::move(curves));
    registerSettingUndo(
        [previous = std::move(previous)](Filter& f) { static_cast<CurvesFilter&>(f).setCurvesData(previous); });
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    // Panes follow every change, also undo, presets and the eyedropper.
    ownSettingDidChange();
}

// Edits a copy, so a list that setPoints() refuses never reaches the live curves and registers no
// undo.
void CurvesFilter::setControlPoints(Curve curve, CurvesData::Points points) {
    CurvesData curves = m_curvesData;
    if (curves.setPoints(curve, std::move(points))) {
        setCurvesData(std::move(curves));
    }
}

void CurvesFilter::setTargetColors(const ToneTargetColors& colors) {
    if (colors == m_targetColors) {
        return;
    }
    // Assigned before saving, because saveTargetColors() writes the member and not the argument.
    m_targetColors = colors;
    saveTargetColors();
}

void CurvesFilter::loadTargetColors() {
    ToneTargetColors colors = m_targetColors;
    colors.load(fnd::UserDefaults::standard(), ToneTargetColors::preferencesKey(filterName), kGrayEntry);
    setTargetColors(colors);
}

void CurvesFilter::saveTargetColors() const {
    m_targetColors.save(fnd::UserDefaults::standard(), ToneTargetColors::preferencesKey(filterName), kGrayEntry);
}

// Each setControlPoints() call below that alters a list is a change of its own, so one sample can
// register up to four undo steps: the composite and three channels.
bool CurvesFilter::applySample(const qic::PixelRGBA32& sample) {
    switch (m_colorTarget) {
    case ToneColorTarget::none:
        return true;
    case ToneColorTarget::black:
        setControlPoints(Curve::gray, CurvesData::identityPoints());
        for (const Curve channel : kCurvesChannels) {
            // A fresh copy per channel, since the previous pass may have replaced m_curvesData.
            // The first point gives way to (sample, target): with a list from (0, 0) to (1, 1), a
            // sampled red of 0.1 and a target of 0, red becomes (0.1, 0) to (1, 1). Points in
            // between stay.
            CurvesData::Points points = m_curvesData.points(channel);
            points.erase(points.begin());
            points.insert(points.begin(),
                          {component(sample, channel), component(m_targetColors.black, channel), false});
            setControlPoints(channel, std::move(points));
        }
        return true;
    case ToneColorTarget::white:
        setControlPoints(Curve::gray, CurvesData::identityPoints());
        for (const Curve channel : kCurvesChannels) {
            // The mirror of the black case: the last point is replaced. A sampled 0.9 with a
            // target of 1 ends the list at (0.9, 1).
            CurvesData::Points points = m_curvesData.points(channel);
            points.pop_back();
            points.push_back({component(sample, channel), component(m_targetColors.white, channel), false});
            setControlPoints(channel, std::move(points));
        }
        return true;
    case ToneColorTarget::gray: {
        // Tested for the three channels before anything is written, so a refusal leaves the
        // composite and the channels as they were.
        for (const Curve channel : kCurvesChannels) {
            if (m_curvesData.points(channel).size() < 2) {
                return false;
            }
        }
        const qic::PixelRGBA32 target = neutralizedHue(m_targetColors.gray);
        const qic::PixelRGBA32 source = neutralizedHue(sample);
        setControlPoints(Curve::gray, CurvesData::identityPoints());
        for (const Curve channel : kCurvesChannels) {
            // Keeps the two end points, drops those between and adds the sampled one. It stands
            // after the end point, out of x order, and setPoints() has to sort it in. The braces
            // copy both old points before the call, so the reference is no longer read once the
            // curves are replaced.
            const CurvesData::Points& old = m_curvesData.points(channel);
            setControlPoints(
                channel, {old.front(), old.back(), {component(source, channel), component(target, channel), false}});
        }
        return true;
    }
    }
    return true;
}

void CurvesFilter::encode(fnd::Encoder& encoder) const {
    Filter::encode(encoder);
    auto c = encoder.container();
    c.encode(kCurvesVersionKey, 1);
    for (const auto& [curve, key] : kCurveKeys) {
        // Identity curves are left out; decode() skips a missing key and the curve stays as make()
        // set it up.
        if (m_curvesData.points(curve) != CurvesData::identityPoints()) {
            c.encode(key, m_curvesData.points(curve));
        }
    }
}

std::shared_ptr<CurvesFilter> CurvesFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    const auto c = decoder.container();
    // A missing version is accepted like version 1. The test comes before the lists are read, so a
    // newer format is reported as such and not as a corrupt file.
    if (const auto version = c.decodeIfPresent<std::int64_t>(kCurvesVersionKey); version && *version >= 2) {
        throw ImageKitError::makeError(ImageKitErrorKind::newerFilterVersion);
    }
    for (const auto& [curve, key] : kCurveKeys) {
        auto points = c.decodeIfPresent<CurvesData::Points>(key);
        if (!points) {
            continue;
        }
        // Stored lists are checked as stored: one that needs sorting was not written here.
        if (!CurvesData::areValidControlPoints(*points)) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
        }
        // Written to the member directly, so loading registers no undo and informs no observer.
        filter->m_curvesData.setPoints(curve, std::move(*points));
    }
    return filter;
}

std::shared_ptr<Filter> CurvesFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    filter->setCurvesData(m_curvesData);
    return filter;
}

AdjustmentPSDBlocks CurvesFilter::taggedPSDData() const {
    // The leading zero is the marker readTaggedPSDData() checks and skips.
    std::vector<std::uint8_t> block{0};
    const auto body = m_curvesData.curvesFileData(1);
    block.insert(block.end(), body.begin(), body.end());
    AdjustmentPSDBlocks blocks;
    blocks[qio::PSDFourCharCode::literal(psdKey)] = std::move(block);
    return blocks;
}

void CurvesFilter::readTaggedPSDData(const AdjustmentPSDBlocks& blocks) {
    const auto found = blocks.find(qio::PSDFourCharCode::literal(psdKey));
    if (found == blocks.end()) {
        return;
    }
    const auto& block = found->second;
    // The empty test has to come first: front() on an empty block is undefined.
    if (block.empty() || block.front() != 0) {
        throw qio::PSDError(qio::PSDErrorCode::readUnsupportedContentType);
    }
    // The curves read before a failure stay, and are one change either way.
    CurvesData curves = m_curvesData;
    try {
        curves.readCurvesFile(std::span(block).subspan(1));
    } catch (...) {
        setCurvesData(std::move(curves));
        // Rethrows the same exception, so the caller sees the reader's own error after the partial
        // curves are set.
        throw;
    }
    setCurvesData(std::move(curves));
}

std::optional<qic::PixelRGBA32> sampleInputColor(const Filter& filter, const FilterCanvasEvent& event) {
    const auto& input = filter.lastInputImage();
    if (!input) {
        systemBeep();
        return std::nullopt;
    }
    const auto page = filter.page();
    if (!page) {
        return std::nullopt;
    }
    const cg::Point p = event.locationInPage();
    const qic::IntegralSize size = page->size();
    // Written as a negated range so that NaN coordinates fail it as well. The upper bounds are
    // exclusive: on a page 100 wide, x = 99.9 floors to pixel 99, while x = 100 is off the page.
    if (!(p.x >= 0 && p.y >= 0 && p.x < static_cast<double>(size.width) && p.y < static_cast<double>(size.height))) {
        return std::nullopt;
    }
    std::optional<qic::PixelRGBA32> sample;
    try {
        sample = qic::color(*input, qic::IntegralPoint(static_cast<std::int64_t>(std::floor(p.x)),
                                                       static_cast<std::int64_t>(std::floor(p.y))));
    } catch (const std::exception&) {
        sample.reset();
    }
    if (!sample) {
        systemBeep();
    }
    return sample;
}

void CurvesFilter::sampleTargetColor(const FilterCanvasEvent& event) {
    if (m_colorTarget == ToneColorTarget::none) {
        return;
    }
    // A missing sample has already beeped or was meant to be silent, so the beep here is left to a
    // sample that applySample() refused.
    if (const auto sample = sampleInputColor(*this, event); sample && !applySample(*sample)) {
        systemBeep();
    }
}

FilterCursor CurvesFilter::cursor(const FilterCanvasEvent& event) const {
    // value_or() evaluates its argument first, so the base's cursor is computed even while an
    // eyedropper is armed.
    return eyedropperCursor(m_colorTarget).value_or(Filter::cursor(event));
}

std::optional<Filter::DraggingInfo> CurvesFilter::mouseDown(const FilterCanvasEvent& event) {
    if (m_colorTarget == ToneColorTarget::none) {
        return Filter::mouseDown(event);
    }
    sampleTargetColor(event);
    // A drag goes on sampling.
    return DraggingInfo{event.locationInPage(), std::nullopt, {}};
}

void CurvesFilter::mouseDragged(const FilterCanvasEvent& event, const std::optional<DraggingInfo>& info) {
    if (m_colorTarget == ToneColorTarget::none) {
        Filter::mouseDragged(event, info);
        return;
    }
    sampleTargetColor(event);
}

} // namespace qik
