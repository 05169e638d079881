/*
 * Builds colour spaces around Little CMS profiles and answers questions about them. Built-in
 * spaces come from profiles that are made once, saved to ICC bytes, reopened and then shared
 * through fromNamed(); lab() makes a new profile from a white point, and fromICCData() vets a
 * caller's bytes before and after opening them. In each case the result is a ColorSpaceData record
 * holding the profile, its model and component count, and for some kinds the ICC bytes. Those
 * bytes and the kind then decide iccData(), wrapping and equality.
 */
#include "Platform/cg/ColorSpace.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/cg/ColorSpace_p.hpp"

namespace cg {

namespace detail {

// One mutex for the whole process, made on first use. colorLink() in Color.cpp holds it while it
// links two profiles.
std::mutex& lcmsCreationMutex() {
    static std::mutex mutex;
    return mutex;
}

// resolvedIntent() has already replaced the default intent by a concrete one, so the defaultIntent
// case below only completes the switch.
cmsUInt32Number lcmsIntent(RenderingIntent intent, ConversionContent content) {
    switch (resolvedIntent(intent, content)) {
    case RenderingIntent::absoluteColorimetric:
        return INTENT_ABSOLUTE_COLORIMETRIC;
    case RenderingIntent::relativeColorimetric:
        return INTENT_RELATIVE_COLORIMETRIC;
    case RenderingIntent::saturation:
        return INTENT_SATURATION;
    case RenderingIntent::perceptual:
    case RenderingIntent::defaultIntent:
        break;
    }
    return INTENT_PERCEPTUAL;
}

} // namespace detail

using detail::ColorSpaceData;
using detail::SpaceKind;

// An explicit intent is returned unchanged. The default depends on what is converted: perceptual
// for pixels, relative colorimetric for single colours, so an image and a fill colour in the same
// space can be matched differently.
RenderingIntent resolvedIntent(RenderingIntent intent, ConversionContent content) {
    switch (intent) {
    case RenderingIntent::absoluteColorimetric:
    case RenderingIntent::relativeColorimetric:
    case RenderingIntent::perceptual:
    case RenderingIntent::saturation:
        return intent;
    case RenderingIntent::defaultIntent:
        break;
    }
    return content == ConversionContent::pixels ? RenderingIntent::perceptual : RenderingIntent::relativeColorimetric;
}

namespace {

// Takes over the handle: the profile is closed when the last reference goes, so the caller must
// not close it as well. A null handle gives an empty pointer.
std::shared_ptr<void> ownProfile(cmsHPROFILE profile) {
    if (profile == nullptr) {
        return {};
    }
    return {profile, [](void* p) { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }};
}

ColorSpaceModel modelOfSignature(cmsColorSpaceSignature sig) {
    switch (sig) {
    case cmsSigGrayData:
        return ColorSpaceModel::monochrome;
    case cmsSigRgbData:
        return ColorSpaceModel::rgb;
    case cmsSigCmykData:
        return ColorSpaceModel::cmyk;
    case cmsSigLabData:
        return ColorSpaceModel::lab;
    case cmsSigXYZData:
        return ColorSpaceModel::xyz;
    // These are valid ICC colour spaces without a counterpart in ColorSpaceModel; fromICCData()
    // refuses a profile for which this returns unknown.
    case cmsSigYCbCrData:
    case cmsSigLuvData:
    case cmsSigYxyData:
    case cmsSigHsvData:
    case cmsSigHlsData:
    case cmsSigCmyData:
        return ColorSpaceModel::unknown;
    default:
        break;
    }
    // The signatures that only state a channel count end up here: cmsSig6colorData, for example,
    // has six channels and becomes deviceN.
    return cmsChannelsOf(sig) >= 1 ? ColorSpaceModel::deviceN : ColorSpaceModel::unknown;
}

// The header's big-endian field at `at`.
std::uint32_t iccHeaderField(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int. The bytes 52 47 42 20 give 0x52474220, the RGB signature. The caller must
    // make sure that at + 3 is within the span.
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           std::uint32_t(bytes[at + 3]);
}

// Whether a header's colour space field names one of the library's colour spaces. Asked of
// the raw field before the library hands it back as its enumeration, which has no room for
// other values (0xFFFFFFFF among them).
bool isKnownColorSpaceSignature(std::uint32_t raw) {
    // The array size must follow the list: too small does not compile, and too large adds zero
    // entries, which would let a zero header field pass.
    static constexpr std::array<cmsColorSpaceSignature, 42> known{
        cmsSigXYZData,     cmsSigLabData,     cmsSigLuvData,     cmsSigYCbCrData,   cmsSigYxyData,
        cmsSigRgbData,     cmsSigGrayData,    cmsSigHsvData,     cmsSigHlsData,     cmsSigCmykData,
        cmsSigCmyData,     cmsSigMCH1Data,    cmsSigMCH2Data,    cmsSigMCH3Data,    cmsSigMCH4Data,
        cmsSigMCH5Data,    cmsSigMCH6Data,    cmsSigMCH7Data,    cmsSigMCH8Data,    cmsSigMCH9Data,
        cmsSigMCHAData,    cmsSigMCHBData,    cmsSigMCHCData,    cmsSigMCHDData,    cmsSigMCHEData,
        cmsSigMCHFData,    cmsSig1colorData,  cmsSig2colorData,  cmsSig3colorData,  cmsSig4colorData,
        cmsSig5colorData,  cmsSig6colorData,  cmsSig7colorData,  cmsSig8colorData,  cmsSig9colorData,
        cmsSig10colorData, cmsSig11colorData, cmsSig12colorData, cmsSig13colorData, cmsSig14colorData,
        cmsSig15colorData, cmsSigLuvKData};
    return std::any_of(known.begin(), known.end(),
                       [raw](cmsColorSpaceSignature sig) { return std::uint32_t(sig) == raw; });
}

// The device classes a colour space is made of; others (and values outside the library's
// enumeration) are refused from the raw field.
bool isUsableDeviceClass(std::uint32_t raw) {
    return raw == std::uint32_t(cmsSigInputClass) || raw == std::uint32_t(cmsSigDisplayClass) ||
           raw == std::uint32_t(cmsSigOutputClass) || raw == std::uint32_t(cmsSigColorSpaceClass);
}

// The library stores its own copy of the text in the profile, so the local one is freed here.
void setDescription(cmsHPROFILE profile, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

std::optional<std::string> descriptionOf(cmsHPROFILE profile) {
    // The first call only asks for the size, which includes the terminating zero; a size of 1 is
    // therefore an empty description and counts as none.
    const cmsUInt32Number needed = cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (needed <= 1) {
        return std::nullopt;
    }
    std::string text(needed, '\0');
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text.data(), needed);
    // Cuts the string at the first zero, which removes the terminator: a four-letter name needs 5
    // bytes and ends with length 4.
    text.resize(std::strlen(text.c_str()));
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::vector<std::uint8_t> savedBytes(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    // Without a buffer the library only computes the size; the second call writes the profile. An
    // empty vector means that either step failed.
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) {
        return {};
    }
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

cmsToneCurve* srgbCurve() {
    // The sRGB tone curve: Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below.
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

// Consumes the curve: the profile gets its own copies for the three channels and the original is
// freed, so each call needs a newly built curve.
cmsHPROFILE makeRGBProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// Little CMS makes its Lab and XYZ identities abstract profiles, which only map the
// connection space onto itself. As colour spaces they must also be usable as a transform's
// output, so they become colour-space profiles with the identity in both directions.
cmsHPROFILE asColorSpaceClass(cmsHPROFILE profile) {
    if (profile == nullptr) {
        return nullptr;
    }
    // A colour-space class profile can serve at both ends of a transform, unlike an abstract one.
    cmsSetDeviceClass(profile, cmsSigColorSpaceClass);
    if (!cmsIsTag(profile, cmsSigBToA0Tag)) {
        // The pipeline belongs to the profile and is not freed here. As it is an identity, the
        // same pipeline is right for the opposite direction, and writing it under the second tag
        // stores a copy.
        auto* forward = static_cast<cmsPipeline*>(cmsReadTag(profile, cmsSigAToB0Tag));
        if (forward == nullptr || !cmsWriteTag(profile, cmsSigBToA0Tag, forward)) {
            // On failure the profile is closed here, because the caller receives null and has
            // nothing left to close.
            cmsCloseProfile(profile);
            return nullptr;
        }
    }
    return profile;
}

// Chromaticity x and y of the D65 white point with luminance 1, shared by the RGB profiles below.
constexpr cmsCIExyY d65{0.3127, 0.3290, 1.0};

// A named space's profile: built once, saved, and reopened from its bytes so that the
// transforms use exactly what iccData() hands out.
// Built-in profiles live for the whole process (never destroyed): render workers are
// detached and may still convert with them while static destructors run at exit.
struct NamedProfile {
    std::shared_ptr<void> profile;
    // The saved form from which the profile was reopened; fromNamed() gives it to named spaces as
    // their ICC data.
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> name;
    // The model stays unknown and the component count 0 when the profile could not be built or
    // reopened.
    ColorSpaceModel model = ColorSpaceModel::unknown;
    int components = 0;
};

// Takes over the built profile and closes it once it is saved. The description and version must be
// set before savedBytes(), or they would be missing from both the bytes and the reopened profile.
NamedProfile finishNamed(cmsHPROFILE built, const char* description) {
    NamedProfile named;
    if (built == nullptr) {
        return named;
    }
    setDescription(built, description);
    cmsSetProfileVersion(built, 4.3);
    named.bytes = savedBytes(built);
    cmsCloseProfile(built);
    // If saving failed, the bytes are empty, opening them fails too, and the remaining fields keep
    // their defaults.
    named.profile =
        ownProfile(cmsOpenProfileFromMem(named.bytes.data(), static_cast<cmsUInt32Number>(named.bytes.size())));
    if (named.profile) {
        auto* p = static_cast<cmsHPROFILE>(named.profile.get());
        // Model, count and name are read from the reopened profile, so they describe what the
        // bytes really contain.
        named.model = modelOfSignature(cmsGetColorSpace(p));
        named.components = static_cast<int>(cmsChannelsOf(cmsGetColorSpace(p)));
        named.name = descriptionOf(p);
    }
    return named;
}

// Serves both deviceRGB() and sRGB(). The static is initialised once even when several threads ask
// first at the same time; the other built-in profiles follow the same pattern.
const NamedProfile& srgbProfile() {
    static const NamedProfile& named = *new NamedProfile([] {
        const cmsCIExyYTRIPLE primaries{{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
        return finishNamed(makeRGBProfile(d65, primaries, srgbCurve()), "sRGB IEC61966-2.1");
    }());
    return named;
}

// Has the sRGB primaries and white point, but an exponent of 1, so component values are
// proportional to light.
const NamedProfile& linearSRGBProfile() {
    static const NamedProfile& named = *new NamedProfile([] {
        const cmsCIExyYTRIPLE primaries{{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
        return finishNamed(makeRGBProfile(d65, primaries, cmsBuildGamma(nullptr, 1.0)), "sRGB Linear");
    }());
    return named;
}

// Wider red and green primaries than sRGB, with the same white point, blue primary and tone curve.
const NamedProfile& displayP3Profile() {
    static const NamedProfile& named = *new NamedProfile([] {
        const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
        return finishNamed(makeRGBProfile(d65, primaries, srgbCurve()), "Display P3");
    }());
    return named;
}

const NamedProfile& adobeRGBProfile() {
    static const NamedProfile& named = *new NamedProfile([] {
        const cmsCIExyYTRIPLE primaries{{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
        // 563 / 256 is exactly 2.19921875. A fraction in 256ths fits the fixed-point fields of an
        // ICC profile without rounding, so the saved curve keeps this exponent.
        return finishNamed(makeRGBProfile(d65, primaries, cmsBuildGamma(nullptr, 563.0 / 256.0)), "Adobe RGB (1998)");
    }());
    return named;
}

const NamedProfile& grayGamma22Profile() {
    static const NamedProfile& named = *new NamedProfile([] {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        // D50 is the white point of the ICC connection space, so grey 1.0 maps to its white.
        cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
        return finishNamed(profile, "Generic Gray Gamma 2.2 Profile");
    }());
    return named;
}

const NamedProfile& deviceGrayProfile() {
    static const NamedProfile& named = *new NamedProfile([] {
        // Uses the sRGB curve rather than a plain power, which gives a device grey the tone of an
        // RGB colour with three equal components: 0.5 stands for a luminance of about 0.214,
        // against about 0.218 with the 2.2 exponent above.
        cmsToneCurve* curve = srgbCurve();
        cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
        return finishNamed(profile, "Device Gray");
    }());
    return named;
}

const NamedProfile& genericXYZProfile() {
    static const NamedProfile& named = *new NamedProfile([] {
        // Little CMS makes its XYZ identity an abstract profile; as a colour space it is one.
        cmsHPROFILE profile = asColorSpaceClass(cmsCreateXYZProfile());
        return finishNamed(profile, "Generic XYZ");
    }());
    return named;
}

const NamedProfile& genericLabProfile() {
    static const NamedProfile& named = *new NamedProfile([] {
        // A null white point makes the library use D50.
        cmsHPROFILE profile = asColorSpaceClass(cmsCreateLab4Profile(nullptr));
        return finishNamed(profile, "Generic Lab");
    }());
    return named;
}

// The profile is shared by every space made from it, while the record is new on each call.
std::shared_ptr<const ColorSpaceData> fromNamed(const NamedProfile& named, SpaceKind kind) {
    auto data = std::make_shared<ColorSpaceData>();
    data->kind = kind;
    data->model = named.model;
    data->components = named.components;
    data->profile = named.profile;
    // Device spaces convert through a real profile but do not expose it: they get neither its
    // bytes nor its name, and iccData() is not filled for them.
    if (kind == SpaceKind::named) {
        data->icc = named.bytes;
        data->hasICC = true;
        data->name = named.name;
    }
    return data;
}

bool finite(const XYZ& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

ColorSpace ColorSpace::deviceRGB() { return ColorSpace(fromNamed(srgbProfile(), SpaceKind::deviceRGB)); }
ColorSpace ColorSpace::deviceGray() { return ColorSpace(fromNamed(deviceGrayProfile(), SpaceKind::deviceGray)); }
ColorSpace ColorSpace::sRGB() { return ColorSpace(fromNamed(srgbProfile(), SpaceKind::named)); }
ColorSpace ColorSpace::linearSRGB() { return ColorSpace(fromNamed(linearSRGBProfile(), SpaceKind::named)); }
ColorSpace ColorSpace::displayP3() { return ColorSpace(fromNamed(displayP3Profile(), SpaceKind::named)); }
ColorSpace ColorSpace::adobeRGB1998() { return ColorSpace(fromNamed(adobeRGBProfile(), SpaceKind::named)); }
ColorSpace ColorSpace::genericGrayGamma2_2() { return ColorSpace(fromNamed(grayGamma22Profile(), SpaceKind::named)); }
ColorSpace ColorSpace::genericXYZ() { return ColorSpace(fromNamed(genericXYZProfile(), SpaceKind::named)); }
ColorSpace ColorSpace::genericLab() { return ColorSpace(fromNamed(genericLabProfile(), SpaceKind::named)); }

std::optional<ColorSpace> ColorSpace::lab(XYZ whitePoint, XYZ blackPoint, std::array<double, 4> range) {
    // A positive y with x and z not negative also makes the sum used as a divisor below greater
    // than zero.
    if (!finite(whitePoint) || !finite(blackPoint) || !(whitePoint.y > 0) || whitePoint.x < 0 || whitePoint.z < 0) {
        return std::nullopt;
    }
    for (double r : range) {
        if (!std::isfinite(r)) {
            return std::nullopt;
        }
    }
    // The order is minimum and maximum of a, then minimum and maximum of b. Equal bounds are
    // accepted and pin that component to one value.
    if (range[0] > range[1] || range[2] > range[3]) {
        return std::nullopt;
    }
    // Only the white point's chromaticity matters to the profile, so any scale (Y = 1 or
    // Y = 100) gives the same space.
    const double sum = whitePoint.x + whitePoint.y + whitePoint.z;
    // For the white point of psdLab() the sum is 278.94, which gives x = 0.3457 and y = 0.3585.
    const cmsCIExyY white{whitePoint.x / sum, whitePoint.y / sum, 1.0};
    cmsHPROFILE profile = asColorSpaceClass(cmsCreateLab4Profile(&white));
    if (profile == nullptr) {
        return std::nullopt;
    }
    auto data = std::make_shared<ColorSpaceData>();
    // No ICC bytes are stored for this kind; the range is kept in the record beside the profile,
    // where componentRange() reads it.
    data->kind = SpaceKind::labFromWhitePoint;
    data->model = ColorSpaceModel::lab;
    data->components = 3;
    data->profile = ownProfile(profile);
    data->labRange = range;
    return ColorSpace(std::move(data));
}

// The D50 white point on the scale where Y is 100, with a and b running from -128 to 127.
ColorSpace ColorSpace::psdLab() {
    auto space = lab({96.4212, 100.0, 82.5188}, {0, 0, 0}, {-128, 127, -128, 127});
    return *space;
}

std::optional<ColorSpace> ColorSpace::fromICCData(std::span<const std::uint8_t> bytes) {
    // A profile header alone is 128 bytes plus the tag count.
    if (bytes.size() < 132 || bytes.size() > std::numeric_limits<cmsUInt32Number>::max()) {
        return std::nullopt;
    }
    // The header's device class (offset 12) and colour space (offset 16), checked raw.
    if (!isUsableDeviceClass(iccHeaderField(bytes, 12)) || !isKnownColorSpaceSignature(iccHeaderField(bytes, 16))) {
        return std::nullopt;
    }
    // The library reads from its own copy of the block, so the caller's bytes need not outlive the
    // space.
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (profile == nullptr) {
        return std::nullopt;
    }
    // Ownership is taken before the remaining checks, so each early return below closes the
    // profile.
    auto owned = ownProfile(profile);
    const ColorSpaceModel model = modelOfSignature(cmsGetColorSpace(profile));
    // Spaces such as YCbCr, Luv and HSV pass the signature check above but have no model, and are
    // refused here.
    if (model == ColorSpaceModel::unknown) {
        return std::nullopt;
    }
    // One intent in one direction is enough, so a profile that can only be a source, such as a
    // scanner's, is accepted. One that supports none of the three either way could not be
    // converted at all.
    bool usable = false;
    for (cmsUInt32Number intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION}) {
        if (cmsIsIntentSupported(profile, intent, LCMS_USED_AS_INPUT) ||
            cmsIsIntentSupported(profile, intent, LCMS_USED_AS_OUTPUT)) {
            usable = true;
            break;
        }
    }
    if (!usable) {
        return std::nullopt;
    }
    auto data = std::make_shared<ColorSpaceData>();
    data->kind = SpaceKind::icc;
    data->model = model;
    data->components = static_cast<int>(cmsChannelsOf(cmsGetColorSpace(profile)));
    data->profile = std::move(owned);
    // The caller's bytes are kept as they came instead of being saved again by the library, so
    // iccData() returns them unchanged and equality can compare them.
    data->icc.assign(bytes.begin(), bytes.end());
    data->hasICC = true;
    data->name = descriptionOf(profile);
    return ColorSpace(std::move(data));
}

ColorSpaceModel ColorSpace::model() const { return m_data->model; }
int ColorSpace::numberOfComponents() const { return m_data->components; }
std::optional<std::string> ColorSpace::name() const { return m_data->name; }

// Returns a copy of the stored bytes, which for a large profile is worth avoiding in a loop.
std::optional<std::vector<std::uint8_t>> ColorSpace::iccData() const {
    if (!m_data->hasICC) {
        return std::nullopt;
    }
    return m_data->icc;
}

bool ColorSpace::isDevice() const {
    return m_data->kind == SpaceKind::deviceRGB || m_data->kind == SpaceKind::deviceGray;
}

bool ColorSpace::canBeWrapped() const { return isDevice() || m_data->hasICC; }

// The range depends on the model, and for Lab on the component too: lightness is 0 to 100, while a
// and b take the stored limits. Color::converted() clamps Lab input to these values, so a
// lightness of 120 is converted as 100.
std::pair<double, double> ColorSpace::componentRange(int i) const {
    if (m_data->model == ColorSpaceModel::lab) {
        switch (i) {
        case 0:
            return {0.0, 100.0};
        case 1:
            return {m_data->labRange[0], m_data->labRange[1]};
        case 2:
            return {m_data->labRange[2], m_data->labRange[3]};
        default:
            break;
        }
    }
    if (m_data->model == ColorSpaceModel::xyz) {
        return {0.0, 2.0};
    }
    return {0.0, 1.0};
}

bool operator==(const ColorSpace& a, const ColorSpace& b) {
    if (a.sameObject(b)) {
        return true;
    }
    const bool wrapA = a.canBeWrapped();
    const bool wrapB = b.canBeWrapped();
    if (!wrapA || !wrapB) {
        return wrapA == wrapB;
    }
    // A device space equals only a device space of the same kind. deviceRGB() and sRGB() therefore
    // differ, although both use one profile.
    if (a.isDevice() || b.isDevice()) {
        return a.m_data->kind == b.m_data->kind;
    }
    // The bytes alone decide, not the kind or name: a space opened from the bytes of
    // sRGB().iccData() equals sRGB(), while profiles that describe the same colours in different
    // bytes do not.
    return a.m_data->icc == b.m_data->icc;
}

// Joins a title chosen by kind with the model's name: the device RGB space gives <ColorSpace
// Device RGB; RGB>.
std::string ColorSpace::description() const {
    const char* modelName = "Unknown";
    switch (m_data->model) {
    case ColorSpaceModel::monochrome:
        modelName = "Monochrome";
        break;
    case ColorSpaceModel::rgb:
        modelName = "RGB";
        break;
    case ColorSpaceModel::cmyk:
        modelName = "CMYK";
        break;
    case ColorSpaceModel::lab:
        modelName = "Lab";
        break;
    case ColorSpaceModel::deviceN:
        modelName = "DeviceN";
        break;
    case ColorSpaceModel::indexed:
        modelName = "Indexed";
        break;
    case ColorSpaceModel::pattern:
        modelName = "Pattern";
        break;
    case ColorSpaceModel::xyz:
        modelName = "XYZ";
        break;
    case ColorSpaceModel::unknown:
        break;
    }
    std::string title;
    switch (m_data->kind) {
    case SpaceKind::deviceRGB:
        title = "Device RGB";
        break;
    case SpaceKind::deviceGray:
        title = "Device Gray";
        break;
    case SpaceKind::labFromWhitePoint:
        title = "Lab (white point)";
        break;
    case SpaceKind::named:
    case SpaceKind::icc:
        // A profile without a readable description has no name, so a general title stands in for
        // it.
        title = m_data->name.value_or("ICC profile");
        break;
    }
    return "<ColorSpace " + title + "; " + modelName + ">";
}

} // namespace cg
