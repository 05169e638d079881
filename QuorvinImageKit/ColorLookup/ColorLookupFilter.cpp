#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"

#include "QuorvinImageKit/ChangeReporting/PropertySetter.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Kernel.hpp"

#include <algorithm>
#include <any>
#include <array>
#include <mutex>

namespace qik {

namespace {

constexpr std::string_view kVersionKey = "Version";
constexpr std::string_view kFileNameKey = "File Name";
constexpr std::string_view kFormatKey = "Format";
constexpr std::string_view kLookupTableKey = "Lookup Table";
constexpr std::string_view kProfileKey = "Profile";
constexpr std::string_view kSubtypeKey = "Subtype";
constexpr std::string_view kColorCubeKernel = "colorCube";

using SharedPoints = std::shared_ptr<const ColorLookupTable::Points>;

inline float unitClamped(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; } // NaN → 0

// out = cube(clamp(C / a)) · a, the cube sampled trilinearly: for each axis the lower
// lattice index i = ⌊v·(n − 1)⌋ (at most n − 2) and the weight t = v·(n − 1) − i.
void colorCubeRow(const ci::ColorKernelRow& row) {
    const auto n = static_cast<std::int64_t>(row.values.number(0));
    const float* cube = std::any_cast<const SharedPoints&>(row.values.at(1))->data();
    const std::int64_t n2 = n * n;
    const auto last = static_cast<float>(n - 1);
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float* p = in + 4 * i;
        float* out = row.output + 4 * i;
        const float a = p[3];
        if (!(a > 0)) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        const float inverse = a == 1 ? 1 : 1 / a;
        std::array<std::int64_t, 3> index{};
        std::array<float, 3> weight{};
        for (int k = 0; k < 3; ++k) {
            const float scaled = unitClamped(p[k] * inverse) * last;
            index[static_cast<std::size_t>(k)] = std::min<std::int64_t>(static_cast<std::int64_t>(scaled), n - 2);
            weight[static_cast<std::size_t>(k)] = scaled - static_cast<float>(index[static_cast<std::size_t>(k)]);
        }
        const float* c000 = cube + 4 * (index[0] + index[1] * n + index[2] * n2);
        const float* c010 = c000 + 4 * n;
        const float* c001 = c000 + 4 * n2;
        const float* c011 = c001 + 4 * n;
        const auto [tr, tg, tb] = weight;
        float result[4];
        for (int k = 0; k < 4; ++k) {
            const float x00 = c000[k] + (c000[4 + k] - c000[k]) * tr;
            const float x10 = c010[k] + (c010[4 + k] - c010[k]) * tr;
            const float x01 = c001[k] + (c001[4 + k] - c001[k]) * tr;
            const float x11 = c011[k] + (c011[4 + k] - c011[k]) * tr;
            const float y0 = x00 + (x10 - x00) * tg;
            const float y1 = x01 + (x11 - x01) * tg;
            result[k] = (y0 + (y1 - y0) * tb) * a;
        }
        std::copy_n(result, 4, out);
    }
}

const ci::ColorKernel& colorCubeKernel() {
    static const auto kernel = [] {
        static std::once_flag once;
        std::call_once(
            once, [] { imageKitKernelLibrary().registerColorKernel(std::string(kColorCubeKernel), colorCubeRow); });
        return imageKitKernelLibrary().colorKernel(kColorCubeKernel);
    }();
    return *kernel;
}

ci::Image redAndBlueExchanged(const ci::Image& image) {
    return image.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{0, 0, 1, 0}},
                                                  {std::string(ci::kInputBVectorKey), ci::Vector{1, 0, 0, 0}}});
}

ColorLookupFilter::ComponentOrder dataOrderOf(const ColorLookupTable& table) {
    return table.originalFileType() == lustre3DLUTType ? ColorLookupFilter::ComponentOrder::bgr
                                                       : ColorLookupFilter::ComponentOrder::rgb;
}

} // namespace

std::optional<ci::Image> applyingColorCube(const ci::Image& image, const ColorLookupTable& table) {
    const std::int64_t n = table.dimension();
    const auto& points = table.data();
    if (n < 2 || !points || static_cast<std::int64_t>(points->size()) != n * n * n * 4) {
        return std::nullopt;
    }
    return colorCubeKernel().apply(image.extent(), {image, static_cast<double>(n), SharedPoints(points)});
}

std::string_view ColorLookupFilter::rawValue(Subtype subtype) {
    switch (subtype) {
    case Subtype::cubicLUT:
        return "3D LUT";
    case Subtype::abstractProfile:
        return "Abstract Profile";
    case Subtype::deviceLinkProfile:
        return "Device Link Profile";
    }
    return "3D LUT";
}

std::optional<ColorLookupFilter::Subtype> ColorLookupFilter::subtypeNamed(std::string_view raw) {
    for (const Subtype subtype : {Subtype::cubicLUT, Subtype::abstractProfile, Subtype::deviceLinkProfile}) {
        if (rawValue(subtype) == raw) {
            return subtype;
        }
    }
    return std::nullopt;
}

std::shared_ptr<ColorLookupFilter> ColorLookupFilter::make() {
    auto filter = std::shared_ptr<ColorLookupFilter>(new ColorLookupFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image ColorLookupFilter::filteredImage(const ci::Image& input) const {
    // A profile alone is kept but not applied in this version.
    if (!m_lookupTable || !m_lookupTable->data()) {
        return input;
    }
    const ci::Image ordered = m_dataComponentOrder == ComponentOrder::bgr ? redAndBlueExchanged(input) : input;
    const auto looked = applyingColorCube(ordered, *m_lookupTable);
    if (!looked) {
        return ordered;
    }
    return m_tableComponentOrder == ComponentOrder::bgr ? redAndBlueExchanged(*looked) : *looked;
}

void ColorLookupFilter::changed() {
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
}

void ColorLookupFilter::setLookupTable(std::optional<ColorLookupTable> table) {
    if (table == m_lookupTable) {
        return;
    }
    std::optional<ColorLookupTable> previous = std::move(m_lookupTable);
    m_lookupTable = std::move(table);
    if (m_lookupTable) {
        m_subtype = Subtype::cubicLUT;
        setDataComponentOrder(dataOrderOf(*m_lookupTable));
        setTableComponentOrder(ComponentOrder::rgb);
    }
    registerSettingUndo(
        [previous = std::move(previous)](Filter& f) { static_cast<ColorLookupFilter&>(f).setLookupTable(previous); });
    changed();
}

void ColorLookupFilter::setDataComponentOrder(ComponentOrder order) {
    setComponentOrder(&ColorLookupFilter::m_dataComponentOrder, order);
}

void ColorLookupFilter::setTableComponentOrder(ComponentOrder order) {
    setComponentOrder(&ColorLookupFilter::m_tableComponentOrder, order);
}

void ColorLookupFilter::setComponentOrder(ComponentOrder ColorLookupFilter::*field, ComponentOrder order) {
    const auto restore = [field](ColorLookupFilter& f, ComponentOrder previous) {
        f.setComponentOrder(field, previous);
    };
    if (setProperty(*this, this->*field, order, restore, {undoManager()})) {
        changed();
    }
}

void ColorLookupFilter::encode(fnd::Encoder& encoder) const {
    Filter::encode(encoder);
    auto c = encoder.container();
    c.encode(kVersionKey, 1);
    if (m_lookupTable) {
        c.encodeIfPresent(kFileNameKey, m_lookupTable->originalFileName());
        c.encodeIfPresent(kFormatKey, m_lookupTable->originalFileType());
        c.encode(kLookupTableKey, m_lookupTable->originalFileData());
    }
    c.encodeIfPresent(kProfileKey, m_profile);
    if (m_subtype != Subtype::cubicLUT) {
        c.encode(kSubtypeKey, rawValue(m_subtype));
    }
}

std::shared_ptr<ColorLookupFilter> ColorLookupFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    const auto c = decoder.container();
    if (const auto version = c.decodeIfPresent<std::int64_t>(kVersionKey); version && *version > 1) {
        throw ImageKitError::makeError(ImageKitErrorKind::newerFilterVersion);
    }
    auto fileName = c.decodeIfPresent<std::string>(kFileNameKey);
    auto format = c.decodeIfPresent<std::string>(kFormatKey);
    if (auto bytes = c.decodeIfPresent<fnd::plist::Data>(kLookupTableKey)) {
        filter->m_lookupTable.emplace(std::move(*bytes), std::move(fileName), std::move(format));
        filter->m_dataComponentOrder = dataOrderOf(*filter->m_lookupTable);
        filter->m_tableComponentOrder = ComponentOrder::rgb;
    }
    filter->m_profile = c.decodeIfPresent<fnd::plist::Data>(kProfileKey);
    if (const auto raw = c.decodeIfPresent<std::string>(kSubtypeKey)) {
        const auto subtype = subtypeNamed(*raw);
        if (!subtype) {
            throw c.dataCorruptedError(kSubtypeKey, "Cannot initialize Subtype from invalid String value " + *raw);
        }
        filter->m_subtype = *subtype;
    }
    return filter;
}

std::shared_ptr<Filter> ColorLookupFilter::copy() const {
    auto filter = make();
    copyBaseSettings(*filter);
    filter->m_subtype = m_subtype;
    filter->setLookupTable(m_lookupTable);
    filter->setDataComponentOrder(m_dataComponentOrder);
    filter->setTableComponentOrder(m_tableComponentOrder);
    filter->m_profile = m_profile;
    return filter;
}

} // namespace qik
