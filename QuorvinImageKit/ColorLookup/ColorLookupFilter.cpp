/*
 * Recolours an image through a lookup cube or, without usable points, through an ICC profile, and
 * saves and restores those settings. Rendering tries the cube first; the profile path builds its
 * Little CMS transform on demand and keeps it under m_transformMutex until the page, its colour
 * space or the profile changes. Edits go through setters that store, register undo and report the
 * change, while decode writes the fields of a new filter directly. Presets wrap the keyed form,
 * and the clrL block is a separate form of the same settings. Wherever a table is restored, the
 * component orders must follow it, because setLookupTable resets them.
 */
#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/ChangeReporting/PropertySetter.hpp"
#include "QuorvinImageKit/ColorLookup/ProfileTransform.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Kernel.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

#include <algorithm>
#include <any>
#include <array>
#include <mutex>

namespace qik {

namespace {

// Apart from the kernel's name, these strings are stored in documents and presets. The reading
// side treats a missing entry as absent, so a renamed key would silently lose that setting from
// existing data.
constexpr std::string_view kColorLookupVersionKey = "Version";
constexpr std::string_view kFileNameKey = "File Name";
constexpr std::string_view kFormatKey = "Format";
constexpr std::string_view kLookupTableKey = "Lookup Table";
constexpr std::string_view kProfileKey = "Profile";
constexpr std::string_view kSubtypeKey = "Subtype";
constexpr std::string_view kColorCubeKernel = "colorCube";
constexpr std::string_view kPresetDataKey = "Data";

constexpr fnd::LogCategory colorLookupLog{kQuorvinImageKitBundleIdentifier, "ColorLookup"};

using SharedPoints = std::shared_ptr<const ColorLookupTable::Points>;

// The first comparison is written so that NaN fails it. std::clamp would let NaN through to the
// integer conversion in colorCubeRow, which is undefined for it.
inline float unitClamped(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; } // NaN → 0

// out = cube(clamp(C / a)) · a, the cube sampled trilinearly: for each axis the lower
// lattice index i = ⌊v·(n − 1)⌋ (at most n − 2) and the weight t = v·(n − 1) − i.
void colorCubeRow(const ci::ColorKernelRow& row) {
    // The values are read by position and must match the list in applyingColorCube: the point
    // count as a number, then the points as exactly SharedPoints, since any_cast throws for any
    // other type.
    const auto n = static_cast<std::int64_t>(row.values.number(0));
    const float* cube = std::any_cast<const SharedPoints&>(row.values.at(1))->data();
    const std::int64_t n2 = n * n;
    const auto last = static_cast<float>(n - 1);
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float* p = in + 4 * i;
        float* out = row.output + 4 * i;
        const float a = p[3];
        // Written as a negation so that a NaN alpha is caught along with zero and negative ones.
        // Such a pixel becomes fully transparent, and the division below never sees zero.
        if (!(a > 0)) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        const float inverse = a == 1 ? 1 : 1 / a;
        std::array<std::int64_t, 3> index{};
        std::array<float, 3> weight{};
        for (int k = 0; k < 3; ++k) {
            const float scaled = unitClamped(p[k] * inverse) * last;
            // The cap keeps the upper neighbour inside the cube. With n = 33, a value of 1 scales
            // to 32, gives index 31 and weight 1, and so lands exactly on the last point; 0.5
            // scales to 16 and gives index 16 and weight 0.
            index[static_cast<std::size_t>(k)] = std::min<std::int64_t>(static_cast<std::int64_t>(scaled), n - 2);
            weight[static_cast<std::size_t>(k)] = scaled - static_cast<float>(index[static_cast<std::size_t>(k)]);
        }
        // Each point is four floats, red running fastest, so one step in red is 4 floats, in green
        // 4n and in blue 4n²: 4, 132 and 4356 for n = 33. The digits in the names stand for red,
        // green and blue.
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
            // Red was blended first, then green, and blue comes last. The product with alpha
            // premultiplies the colour again and also scales the cube's own fourth component, so a
            // cube alpha of 1 keeps the pixel's alpha.
            result[k] = (y0 + (y1 - y0) * tb) * a;
        }
        std::copy_n(result, 4, out);
    }
}

// Registers the row function and then looks it up, in that order, once for the process. The
// static's initialisation is thread-safe, so render recipes may be built on several threads, and
// the returned reference stays valid.
const ci::ColorKernel& colorCubeKernel() {
    static const auto kernel = [] {
        static std::once_flag once;
        std::call_once(
            once, [] { imageKitKernelLibrary().registerColorKernel(std::string(kColorCubeKernel), colorCubeRow); });
        return imageKitKernelLibrary().colorKernel(kColorCubeKernel);
    }();
    return *kernel;
}

// Output red is taken from input blue and the reverse. Green and alpha are not given, so they rely
// on the identity defaults of CIColorMatrix. Applying it twice gives the input back.
ci::Image redAndBlueExchanged(const ci::Image& image) {
    return image.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{0, 0, 1, 0}},
                                                  {std::string(ci::kInputBVectorKey), ci::Vector{1, 0, 0, 0}}});
}

// Used by both setLookupTable and decode, so a table gets the same order whichever way it arrives.
// A table without a file type counts as rgb.
ColorLookupFilter::ComponentOrder dataOrderOf(const ColorLookupTable& table) {
    return table.originalFileType() == lustre3DLUTType ? ColorLookupFilter::ComponentOrder::bgr
                                                       : ColorLookupFilter::ComponentOrder::rgb;
}

} // namespace

std::optional<ci::Image> applyingColorCube(const ci::Image& image, const ColorLookupTable& table) {
    const std::int64_t n = table.dimension();
    const auto& points = table.data();
    // colorCubeRow does no bounds checks of its own: it relies on n³ · 4 floats being there and on
    // n − 2 not being negative.
    if (n < 2 || !points || static_cast<std::int64_t>(points->size()) != n * n * n * 4) {
        return std::nullopt;
    }
    // The recipe receives its own shared pointer to the points, so it can still be evaluated after
    // the filter has been given another table.
    return colorCubeKernel().apply(image.extent(), {image, static_cast<double>(n), SharedPoints(points)});
}

// These names are stored under "Subtype" and read back by subtypeNamed, so they must stay as they
// are. The last return serves only a value outside the enumeration.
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

// Searches through rawValue instead of keeping a second list of names, so the two directions
// cannot drift apart. The match is exact, including case and spaces.
std::optional<ColorLookupFilter::Subtype> ColorLookupFilter::subtypeNamed(std::string_view raw) {
    for (const Subtype subtype : {Subtype::cubicLUT, Subtype::abstractProfile, Subtype::deviceLinkProfile}) {
        if (rawValue(subtype) == raw) {
            return subtype;
        }
    }
    return std::nullopt;
}

// The private constructor rules out std::make_shared. decode and copy start here as well, so
// defaults set here also hold for entries a document leaves out.
std::shared_ptr<ColorLookupFilter> ColorLookupFilter::make() {
    auto filter = std::shared_ptr<ColorLookupFilter>(new ColorLookupFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image ColorLookupFilter::filteredImage(const ci::Image& input) const {
    // A table without points does not block the profile; the input is returned unchanged only when
    // there is no profile either.
    if (!m_lookupTable || !m_lookupTable->data()) {
        return m_profile ? profileFilteredImage(input) : input;
    }
    // The cube is sampled with red fastest, so a table that indexes blue first gets its input
    // exchanged: the pixel (0.2, 0.5, 0.9) is looked up as (0.9, 0.5, 0.2).
    const ci::Image ordered = m_dataComponentOrder == ComponentOrder::bgr ? redAndBlueExchanged(input) : input;
    const auto looked = applyingColorCube(ordered, *m_lookupTable);
    if (!looked) {
        return ordered;
    }
    return m_tableComponentOrder == ComponentOrder::bgr ? redAndBlueExchanged(*looked) : *looked;
}

// Requires m_profile to be set, which filteredImage checks before calling. Neither a failure to
// build the transform nor one to apply it leaves this method; in both cases the picture simply
// stays unrecoloured.
ci::Image ColorLookupFilter::profileFilteredImage(const ci::Image& input) const {
    const auto page = this->page();
    auto transform = cachedProfileTransform();
    if (!transform) {
        try {
            transform =
                LCMSTransform::make(m_profile->bytes(), page ? std::optional(page->colorSpace()) : std::nullopt);
        } catch (...) {
            // Rendering never fails: the next request tries again.
            return input;
        }
        // The transform is built outside the lock, so a drop does not have to wait for Little CMS.
        // Two renders may therefore each build one; each uses its own, and the one stored last
        // stays cached.
        const std::scoped_lock lock(m_transformMutex);
        m_deviceLinkTransform = transform;
    }
    try {
        return applyingProfileTransform(input, transform);
    } catch (...) {
        // The unrecoloured input is cut to the page's rectangle, from the origin to its size;
        // without a page there is nothing to cut it to.
        if (!page) {
            return input;
        }
        const auto size = page->size();
        return input.cropped({0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
    }
}

// The copy is made under the lock because reading a shared pointer while another thread assigns it
// is a data race.
std::shared_ptr<const LCMSTransform> ColorLookupFilter::cachedProfileTransform() const {
    const std::scoped_lock lock(m_transformMutex);
    return m_deviceLinkTransform;
}

void ColorLookupFilter::dropProfileTransform() const {
    // Declared outside the locked scope so that, if this was the last reference, the transform is
    // destroyed after the mutex has been released.
    std::shared_ptr<const LCMSTransform> dropped;
    {
        const std::scoped_lock lock(m_transformMutex);
        dropped = std::move(m_deviceLinkTransform);
    }
}

ColorLookupFilter::~ColorLookupFilter() {
    // The handler registered in setPage captures a bare this, so it must be gone before the filter
    // is.
    if (m_observedPage) {
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
    }
}

void ColorLookupFilter::setPage(const std::shared_ptr<CanvasPage>& page) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The old page is let go first; otherwise its notifications would keep reaching this filter
    // and registrations would pile up with each change of page.
    if (m_observedPage) {
        center.removeObserver(this, colorLookupPageColorSpaceNotification, m_observedPage);
        m_observedPage = nullptr;
    }
    Filter::setPage(page);
    // The cached transform was built for the previous page's colour space. It is dropped after the
    // base has taken the new page, because a render between an earlier drop and that call could
    // cache the old one again.
    dropProfileTransform();
    if (page) {
        // The page posts with its own (most derived) address as object.
        m_observedPage = dynamic_cast<const void*>(page.get());
        center.addObserver(
            colorLookupPageColorSpaceNotification, m_observedPage,
            [this](const fnd::Notification&) { pageColorSpaceDidChange(); }, this);
    }
}

// Nothing is rebuilt here; the next profile render makes a transform for the page's current colour
// space.
void ColorLookupFilter::pageColorSpaceDidChange() { dropProfileTransform(); }

void ColorLookupFilter::changed() {
    ownSettingDidChange();
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
}

void ColorLookupFilter::setLookupTable(std::optional<ColorLookupTable> table) {
    // Leaving early for an equal table also keeps component orders that were set by hand, which
    // the code below would reset.
    if (table == m_lookupTable) {
        return;
    }
    std::optional<ColorLookupTable> previous = std::move(m_lookupTable);
    m_lookupTable = std::move(table);
    if (m_lookupTable) {
        m_subtype = Subtype::cubicLUT;
        // An order that really changes reports through changed() by itself. Going from a .cube to
        // a .3dl table with untouched orders therefore tells the observer twice: once for the data
        // order and once for the table.
        setDataComponentOrder(dataOrderOf(*m_lookupTable));
        setTableComponentOrder(ComponentOrder::rgb);
    }
    // The undo action goes through this same setter, so undoing registers the opposite step and
    // redo works.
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

// Both orders share this path through a member pointer. The restore function captures that
// pointer, so undo comes back here for the same field, and changed() runs only when setProperty
// reports a change.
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
    c.encode(kColorLookupVersionKey, 1);
    if (m_lookupTable) {
        c.encodeIfPresent(kFileNameKey, m_lookupTable->originalFileName());
        c.encodeIfPresent(kFormatKey, m_lookupTable->originalFileType());
        // The file's own bytes are stored rather than the points, so decode has to read the table
        // file again.
        c.encode(kLookupTableKey, m_lookupTable->originalFileData());
    }
    c.encodeIfPresent(kProfileKey, m_profile);
    // The table kind is left out because it is what a new filter starts with, so a reader that
    // finds no entry already has it.
    if (m_subtype != Subtype::cubicLUT) {
        c.encode(kSubtypeKey, rawValue(m_subtype));
    }
}

std::shared_ptr<ColorLookupFilter> ColorLookupFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    filter->decodeBaseKeys(decoder);
    const auto c = decoder.container();
    // A missing version is accepted like 1; 2 or more is refused before any table bytes are
    // parsed.
    if (const auto version = c.decodeIfPresent<std::int64_t>(kColorLookupVersionKey); version && *version > 1) {
        throw ImageKitError::makeError(ImageKitErrorKind::newerFilterVersion);
    }
    auto fileName = c.decodeIfPresent<std::string>(kFileNameKey);
    auto format = c.decodeIfPresent<std::string>(kFormatKey);
    if (auto bytes = c.decodeIfPresent<fnd::plist::Data>(kLookupTableKey)) {
        // The fields are set directly rather than through setLookupTable: the filter is new, so
        // there is no earlier state to undo and no change to report.
        filter->m_lookupTable.emplace(std::move(*bytes), std::move(fileName), std::move(format));
        filter->m_dataComponentOrder = dataOrderOf(*filter->m_lookupTable);
        filter->m_tableComponentOrder = ComponentOrder::rgb;
    }
    filter->m_profile = c.decodeIfPresent<fnd::plist::Data>(kProfileKey);
    if (const auto raw = c.decodeIfPresent<std::string>(kSubtypeKey)) {
        const auto subtype = subtypeNamed(*raw);
        // An unknown name is an error here, while a missing entry keeps the default.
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
    // The orders must come after the table, since setLookupTable derives them from the file type
    // and would overwrite orders set by hand. The cached transform is not copied; the copy builds
    // its own when it first renders a profile.
    filter->setDataComponentOrder(m_dataComponentOrder);
    filter->setTableComponentOrder(m_tableComponentOrder);
    filter->m_profile = m_profile;
    return filter;
}

namespace {

// The keyed form as a top-level value of the property-list coders.
struct KeyedForm {
    // Encoding uses only this borrowed pointer, which has to outlive the encode call; decoding
    // leaves it null and fills only the other member.
    const ColorLookupFilter* filter = nullptr;
    std::shared_ptr<ColorLookupFilter> decoded;
    void encode(fnd::Encoder& encoder) const { filter->encode(encoder); }
    static KeyedForm decode(const fnd::Decoder& decoder) { return {nullptr, ColorLookupFilter::decode(decoder)}; }
};

} // namespace

fnd::plist::Dictionary ColorLookupFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = Filter::presetProperties(includingDefaults);
    try {
        properties.set(std::string(kPresetDataKey),
                       fnd::plist::Data(fnd::PropertyListEncoder().encode(KeyedForm{this, nullptr})));
    } catch (const std::exception& error) {
        colorLookupLog.log([&] { return std::string("Color Lookup preset without data: ") + error.what(); });
    }
    return properties;
}

void ColorLookupFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    const auto* entry = properties.find(kPresetDataKey);
    const auto* bytes = entry ? entry->getIf<fnd::plist::Data>() : nullptr;
    // A preset without the entry, or with one that is not data, changes the base settings only.
    if (!bytes) {
        return;
    }
    // Decoding finishes before any field of this class is touched, so an error leaves the table,
    // orders, subtype and profile as they were.
    const auto decoded = fnd::PropertyListDecoder().decode<KeyedForm>(*bytes).decoded;
    // Lives to the end of the method, so the steps registered by the setters below are undone
    // together.
    const fnd::UndoGroup step(page() ? undoManager() : nullptr);
    m_subtype = decoded->m_subtype;
    setLookupTable(decoded->m_lookupTable);
    setDataComponentOrder(decoded->m_dataComponentOrder);
    setTableComponentOrder(decoded->m_tableComponentOrder);
    // The cache belongs to the old profile's bytes, so it is dropped only when they differ; an
    // equal profile keeps its transform.
    if (m_profile != decoded->m_profile) {
        m_profile = decoded->m_profile;
        dropProfileTransform();
    }
}

// ---- the "clrL" block

namespace {

using qio::PSDDescriptor;
using qio::PSDEnumerated;
using Key = qio::PSDUnifiedStringValue;

const qio::PSDFourCharCode& colorBlockKey() {
    static const auto key = qio::PSDFourCharCode::literal("clrL");
    return key;
}

// Makes the string kind of descriptor key or value, which is distinct from the four-character kind
// used for "Nm  " and "Dthr".
Key text(std::string_view value) { return Key::string(std::string(value)); }

[[noreturn]] void colorPsdFailure(qio::PSDErrorCode code) { throw qio::PSDError(code); }

// The block's spellings differ from those of rawValue ("3DLUT" here, "3D LUT" there), so the two
// functions are not interchangeable.
std::string_view blockValue(ColorLookupFilter::Subtype subtype) {
    switch (subtype) {
    case ColorLookupFilter::Subtype::cubicLUT:
        return "3DLUT";
    case ColorLookupFilter::Subtype::abstractProfile:
        return "abstractProfile";
    case ColorLookupFilter::Subtype::deviceLinkProfile:
        return "deviceLinkProfile";
    }
    return "3DLUT";
}

// Descriptor text as read carries its terminating zero.
std::string withoutTerminator(std::string value) {
    while (!value.empty() && value.back() == '\0') {
        value.pop_back();
    }
    return value;
}

struct TableFormat {
    std::string_view type;
    std::string_view value;
};
// Read in both directions: readTaggedPSDData maps the block's value to a file type and
// taggedPSDData maps it back. A table whose type has no row here cannot be written.
constexpr std::array<TableFormat, 3> kTableFormats{
    {{cube3DLUTType, "LUTFormatCUBE"}, {lustre3DLUTType, "LUTFormat3DL"}, {speedGradeLookLUTType, "LUTFormatLOOK"}}};

} // namespace

void ColorLookupFilter::readTaggedPSDData(const TaggedPSDBlocks& blocks) {
    const auto block = blocks.find(colorBlockKey());
    if (block == blocks.end()) {
        return;
    }
    qio::PSDScanner scanner(block->second);
    if (scanner.scanInt16() != 1) {
        colorPsdFailure(qio::PSDErrorCode::readUnsupportedContentVersion);
    }
    PSDDescriptor descriptor;
    descriptor.read(scanner, false);

    // Taken for every lookup type. A table block's device link is kept as well, and it is what
    // renders when the table bytes turn out to be unreadable.
    if (const auto* profile = descriptor.get<qio::PSDDescriptorData>(text("profile"))) {
        m_profile = fnd::plist::Data(*profile);
        dropProfileTransform();
    }
    if (const auto* type = descriptor.get<PSDEnumerated>(text("lookupType"))) {
        if (type->type != text("colorLookupType")) {
            colorPsdFailure(qio::PSDErrorCode::readCorruptFile);
        }
        std::optional<Subtype> subtype;
        // Only a string value can match; a four-character code leaves the subtype empty and ends
        // in the error below.
        if (!type->value.isFourCharCode()) {
            for (const Subtype s : {Subtype::cubicLUT, Subtype::abstractProfile, Subtype::deviceLinkProfile}) {
                if (blockValue(s) == type->value.text()) {
                    subtype = s;
                }
            }
        }
        if (!subtype) {
            colorLookupLog.log("Unknown LUT type: " + type->value.text());
            colorPsdFailure(qio::PSDErrorCode::readUnsupportedContentType);
        }
        m_subtype = *subtype;
    }
    // Only the table kind must carry file data, so a profile block ends here without the checks
    // that follow.
    if (m_subtype != Subtype::cubicLUT) {
        return;
    }
    std::optional<std::string> tableType;
    if (const auto* format = descriptor.get<PSDEnumerated>(text("LUTFormat"))) {
        if (format->type != text("LUTFormatType")) {
            colorPsdFailure(qio::PSDErrorCode::readCorruptFile);
        }
        // An unknown format value is not an error: the type stays empty and the table is tried
        // without one.
        for (const auto& known : kTableFormats) {
            if (format->value == text(known.value)) {
                tableType = std::string(known.type);
            }
        }
    }
    const auto* data = descriptor.get<qio::PSDDescriptorData>(text("LUT3DFileData"));
    if (!data) {
        colorPsdFailure(qio::PSDErrorCode::readCorruptFile);
    }
    // A table we wrote without a name comes back without one; a name of another kind is
    // a broken block.
    std::optional<std::string> fileName;
    if (const auto* name = descriptor.find(text("LUT3DFileName"))) {
        const auto* nameText = name->as<std::string>();
        if (!nameText) {
            colorPsdFailure(qio::PSDErrorCode::readCorruptFile);
        }
        fileName = withoutTerminator(*nameText);
    }
    std::optional<ColorLookupTable> table;
    try {
        table.emplace(fnd::plist::Data(*data), std::move(fileName), std::move(tableType));
    } catch (const qtk::CancellationError&) {
        // Passed on so that the handler below does not turn a cancelled read into a layer without
        // a table.
        throw;
    } catch (...) {
        // Table bytes no reader takes: the layer has no table.
    }
    // Going through the setter derives the orders from the file type. An empty result removes any
    // table the filter had before.
    setLookupTable(std::move(table));
}

TaggedPSDBlocks ColorLookupFilter::taggedPSDData() const {
    qio::PSDWriter writer;
    writer.appendInt16(1);
    PSDDescriptor descriptor;
    descriptor.set(text("lookupType"), PSDEnumerated{text("colorLookupType"), text(blockValue(m_subtype))});
    // A stored profile is written as it is; only without one is a link computed from the table,
    // which can throw. With neither, the block has no profile entry.
    if (m_profile) {
        const auto bytes = m_profile->bytes();
        descriptor.set(text("profile"), qio::PSDDescriptorData(bytes.begin(), bytes.end()));
    } else if (m_lookupTable) {
        descriptor.set(text("profile"), m_lookupTable->deviceLinkProfileData());
    }
    if (m_lookupTable) {
        const auto& type = m_lookupTable->originalFileType();
        const auto format = std::find_if(kTableFormats.begin(), kTableFormats.end(),
                                         [&](const TableFormat& f) { return type && *type == f.type; });
        // Also reached by a table with no type at all, so no block is written without its format.
        if (format == kTableFormats.end()) {
            throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
        }
        descriptor.set(text("LUTFormat"), PSDEnumerated{text("LUTFormatType"), text(format->value)});
        // These are fixed values, not the filter's own orders, and readTaggedPSDData does not read
        // them: on the way back the orders follow from the file type.
        if (format->type == cube3DLUTType) {
            descriptor.set(text("dataOrder"), PSDEnumerated{text("colorLookupOrder"), text("rgbOrder")});
            descriptor.set(text("tableOrder"), PSDEnumerated{text("colorLookupOrder"), text("bgrOrder")});
        }
        const auto bytes = m_lookupTable->originalFileData().bytes();
        descriptor.set(text("LUT3DFileData"), qio::PSDDescriptorData(bytes.begin(), bytes.end()));
        // A table made here has no file name: it is named as a drag-out names it, so the
        // block reads back.
        const std::string name = m_lookupTable->proposedFileName();
        if (!name.empty()) {
            descriptor.set(text("LUT3DFileName"), name);
            descriptor.set(Key::fourCharCode("Nm  "), name);
        }
        descriptor.set(Key::fourCharCode("Dthr"), true);
    }
    // The version comes first and the descriptor after it, the order in which readTaggedPSDData
    // scans them.
    std::vector<std::uint8_t> bytes = writer.data();
    const auto body = descriptor.data();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return {{colorBlockKey(), std::move(bytes)}};
}

} // namespace qik
