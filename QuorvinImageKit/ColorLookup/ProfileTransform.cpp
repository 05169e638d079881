#include "QuorvinImageKit/ColorLookup/ProfileTransform.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/ci/Surface.hpp"
#include "Platform/foundation/UTF8.hpp"

#include <lcms2.h>

#include <cstring>
#include <optional>

namespace qik {

namespace {

constexpr std::string_view kTransformArgument = "transform";

[[noreturn]] void profileFail(ImageKitErrorKind kind) { throw ImageKitError::makeError(kind); }

// Closes its handle when it goes away; empty when the bytes do not open.
class LCMSProfile {
public:
    explicit LCMSProfile(std::span<const std::uint8_t> data)
        : m_profile(data.empty() ? nullptr
                                 : cmsOpenProfileFromMem(data.data(), static_cast<cmsUInt32Number>(data.size()))) {}
    ~LCMSProfile() {
        if (m_profile) {
            cmsCloseProfile(m_profile);
        }
    }
    LCMSProfile(const LCMSProfile&) = delete;
    LCMSProfile& operator=(const LCMSProfile&) = delete;
    [[nodiscard]] cmsHPROFILE handle() const { return m_profile; }
    explicit operator bool() const { return m_profile != nullptr; }

private:
    cmsHPROFILE m_profile;
};

std::unique_ptr<LCMSProfile> openedProfile(const std::optional<std::vector<std::uint8_t>>& data) {
    if (!data) {
        return nullptr;
    }
    auto profile = std::make_unique<LCMSProfile>(*data);
    return *profile ? std::move(profile) : nullptr;
}

void process(std::span<const ci::ProcessorInput> inputs, const ci::Parameters& arguments,
             const ci::ProcessorOutput& output) {
    const auto found = arguments.find(kTransformArgument);
    const auto* transform =
        found == arguments.end() ? nullptr : std::any_cast<std::shared_ptr<const LCMSTransform>>(&found->second);
    if (inputs.empty() || !transform || !*transform || !inputs[0].surface || !output.surface) {
        profileFail(ImageKitErrorKind::internalInconsistency);
    }
    ci::Surface& source = *inputs[0].surface;
    ci::Surface& destination = *output.surface;
    if (inputs[0].region != output.region || source.allocationSize() != destination.allocationSize() ||
        source.width() != destination.width() || source.height() != destination.height() ||
        source.bytesPerElement() != destination.bytesPerElement() ||
        source.bytesPerRow() != destination.bytesPerRow() || source.bytesPerElement() != 4) {
        profileFail(ImageKitErrorKind::internalInconsistency);
    }
    // In place (one surface, locked once) the alpha is where it is; into a surface of its
    // own it is carried by a copy of the rows, which the transform then writes over.
    const bool inPlace = &source == &destination;
    std::optional<ci::SurfaceLock> sourceLock;
    if (!inPlace) {
        sourceLock.emplace(source, ci::LockOptions::readOnly);
    }
    const ci::SurfaceLock destinationLock(destination, ci::LockOptions::readWrite);
    if (!inPlace) {
        std::memcpy(destination.baseAddress(), source.baseAddress(), source.allocationSize());
    }
    const auto* from = static_cast<const std::uint8_t*>(source.baseAddress());
    auto* to = static_cast<std::uint8_t*>(destination.baseAddress());
    for (std::int64_t y = 0; y < source.height(); ++y) {
        const std::size_t offset = static_cast<std::size_t>(y) * source.bytesPerRow();
        (*transform)->transform(from + offset, to + offset, static_cast<std::size_t>(source.width()));
    }
}

} // namespace

std::shared_ptr<const LCMSTransform> LCMSTransform::make(std::span<const std::uint8_t> profileData,
                                                         const std::optional<cg::ColorSpace>& colorSpace) {
    const LCMSProfile profile(profileData);
    if (!profile) {
        profileFail(ImageKitErrorKind::internalInconsistency);
    }
    // The alpha is an extra channel, carried by the kernel's copy of the row. Without the
    // one-pixel cache, which only pays for runs of one colour, a pixel costs half as much;
    // the values are the same, and nothing is written to the transform while it runs.
    constexpr cmsUInt32Number format = TYPE_BGRA_8;
    constexpr cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    cmsHTRANSFORM handle = nullptr;
    std::vector<Link> chain;
    switch (cmsGetDeviceClass(profile.handle())) {
    case cmsSigLinkClass:
        handle = cmsCreateTransform(profile.handle(), format, nullptr, format, INTENT_PERCEPTUAL, flags);
        chain = {Link::profile};
        break;
    case cmsSigAbstractClass: {
        const cmsColorSpaceSignature connection = cmsGetPCS(profile.handle());
        auto working = colorSpace ? openedProfile(colorSpace->iccData()) : nullptr;
        if (!working) {
            working = openedProfile(cg::ColorSpace::sRGB().iccData());
        }
        if (!working) {
            profileFail(ImageKitErrorKind::internalInconsistency);
        }
        std::vector<cmsHPROFILE> profiles{working->handle()};
        chain = {Link::workingSpace};
        std::unique_ptr<LCMSProfile> lab;
        if (connection == cmsSigLabData) {
            lab = openedProfile(cg::ColorSpace::genericLab().iccData());
            if (!lab) {
                profileFail(ImageKitErrorKind::internalInconsistency);
            }
            profiles.push_back(lab->handle());
            chain.push_back(Link::genericLab);
        }
        profiles.push_back(profile.handle());
        profiles.push_back(working->handle());
        chain.push_back(Link::profile);
        chain.push_back(Link::workingSpace);
        handle = cmsCreateMultiprofileTransform(profiles.data(), static_cast<cmsUInt32Number>(profiles.size()), format,
                                                format, INTENT_PERCEPTUAL, flags);
        break;
    }
    default:
        profileFail(ImageKitErrorKind::unknownError);
    }
    if (!handle) {
        profileFail(ImageKitErrorKind::unknown);
    }
    return std::shared_ptr<const LCMSTransform>(new LCMSTransform(handle, std::move(chain)));
}

LCMSTransform::~LCMSTransform() { cmsDeleteTransform(m_handle); }

void LCMSTransform::transform(const std::uint8_t* from, std::uint8_t* to, std::size_t count) const {
    cmsDoTransform(m_handle, from, to, static_cast<cmsUInt32Number>(count));
}

const std::shared_ptr<const ci::ProcessorKernel>& profileTransformProcessor() {
    static const std::shared_ptr<const ci::ProcessorKernel> kernel = [] {
        ci::ProcessorKernel k;
        k.name = "ColorLookupFilterTransformByProfileProcessor";
        k.outputFormat = ci::Format::BGRA8;
        k.inputFormat = [](int) { return ci::Format::BGRA8; };
        k.outputIsOpaque = false;
        // The step only reads the shared transform, which Little CMS does not change while
        // it runs, so the tiles of a render go through it at once.
        k.concurrent = true;
        k.inPlace = true;
        k.process = process;
        return std::make_shared<const ci::ProcessorKernel>(std::move(k));
    }();
    return kernel;
}

ci::Image applyingProfileTransform(const ci::Image& image, const std::shared_ptr<const LCMSTransform>& transform) {
    const cg::Rect extent = image.extent().integral();
    if (extent.isEmpty()) {
        return image;
    }
    if (extent.isInfinite()) {
        profileFail(ImageKitErrorKind::unknownError);
    }
    if (!transform) {
        profileFail(ImageKitErrorKind::internalInconsistency);
    }
    return ci::ProcessorKernel::apply(profileTransformProcessor(), extent, {image.unpremultiplied()},
                                      {{std::string(kTransformArgument), transform}})
        .premultiplied();
}

std::optional<std::string> iccProfileDescription(std::span<const std::uint8_t> data) {
    const LCMSProfile profile(data);
    if (!profile) {
        return std::nullopt;
    }
    // Little CMS answers in wide characters (UTF-32 here); the size counts bytes.
    const cmsUInt32Number size =
        cmsGetProfileInfo(profile.handle(), cmsInfoDescription, cmsNoLanguage, cmsNoCountry, nullptr, 0);
    if (size < sizeof(wchar_t)) {
        return std::string();
    }
    std::wstring wide(size / sizeof(wchar_t), L'\0');
    cmsGetProfileInfo(profile.handle(), cmsInfoDescription, cmsNoLanguage, cmsNoCountry, wide.data(), size);
    std::string text;
    for (const wchar_t w : wide) {
        const auto c = static_cast<char32_t>(w);
        if (c == 0) {
            break;
        }
        if (c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
            fnd::appendUTF8(text, c);
        }
    }
    return text;
}

} // namespace qik
