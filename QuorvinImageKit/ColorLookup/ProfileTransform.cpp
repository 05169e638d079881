#include "QuorvinImageKit/ColorLookup/ProfileTransform.hpp"

#include "QuorvinImageKit/ColorLookup/ProfileLattice.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/ci/Surface.hpp"
#include "Platform/foundation/UTF8.hpp"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <cstring>
#include <optional>
#include <utility>

// Little CMS's own pipeline optimiser, exported for plug-ins; this version's plug-in
// header does not declare it.
extern "C" cmsBool _cmsOptimizePipeline(cmsContext context, cmsPipeline** pipeline, cmsUInt32Number intent,
                                        cmsUInt32Number* inputFormat, cmsUInt32Number* outputFormat,
                                        cmsUInt32Number* flags);

namespace qik {

namespace {

constexpr std::string_view kTransformArgument = "transform";

[[noreturn]] void profileFail(ImageKitErrorKind kind) { throw ImageKitError::makeError(kind); }

// Closes its handle when it goes away; empty when the bytes do not open.
class LCMSProfile {
public:
    explicit LCMSProfile(std::span<const std::uint8_t> data, cmsContext context = nullptr)
        : m_profile(data.empty()
                        ? nullptr
                        : cmsOpenProfileFromMemTHR(context, data.data(), static_cast<cmsUInt32Number>(data.size()))) {}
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

std::unique_ptr<LCMSProfile> openedProfile(const std::optional<std::vector<std::uint8_t>>& data, cmsContext context) {
    if (!data) {
        return nullptr;
    }
    auto profile = std::make_unique<LCMSProfile>(*data, context);
    return *profile ? std::move(profile) : nullptr;
}

constexpr cmsUInt32Number kProfileIntent = INTENT_PERCEPTUAL;

// What the watching plug-in found while a transform of this context was made.
struct PipelineCapture {
    std::optional<ProfileLattice> lattice;
};

// A transform plug-in that only watches. Little CMS offers it the pipeline just before it
// optimises it; the plug-in optimises a copy the same way (the same steps on equal stages
// give equal stages), keeps the lattice of the copy and declines, so the transform made is
// Little CMS's own.
cmsBool profileObservePipeline(_cmsTransform2Fn*, void**, _cmsFreeUserDataFn*, cmsPipeline** pipeline,
                               cmsUInt32Number* inputFormat, cmsUInt32Number* outputFormat, cmsUInt32Number* flags) {
    if (!pipeline || !*pipeline) {
        return FALSE;
    }
    const cmsContext context = cmsGetPipelineContextID(*pipeline);
    auto* capture = static_cast<PipelineCapture*>(cmsGetContextUserData(context));
    cmsPipeline* copy = capture ? cmsPipelineDup(*pipeline) : nullptr;
    if (!copy) {
        return FALSE;
    }
    cmsUInt32Number in = *inputFormat, out = *outputFormat, options = *flags;
    if (_cmsOptimizePipeline(context, &copy, kProfileIntent, &in, &out, &options)) {
        capture->lattice = ProfileLattice::fromOptimisedPipeline(copy);
    }
    cmsPipelineFree(copy);
    return FALSE;
}

cmsPluginTransform profileObserverPlugin() {
    cmsPluginTransform plugin{};
    plugin.base.Magic = cmsPluginMagicNumber;
    plugin.base.ExpectedVersion = 2080; // the first with row-and-stride transform plug-ins
    plugin.base.Type = cmsPluginTransformSig;
    plugin.base.Next = nullptr;
    plugin.factories.xform = profileObservePipeline;
    return plugin;
}

// Deletes its context when it goes away, unless released.
class ProfileContext {
public:
    explicit ProfileContext(cmsContext context) : m_context(context) {}
    ~ProfileContext() {
        if (m_context) {
            cmsDeleteContext(m_context);
        }
    }
    ProfileContext(const ProfileContext&) = delete;
    ProfileContext& operator=(const ProfileContext&) = delete;
    [[nodiscard]] cmsContext get() const { return m_context; }
    cmsContext release() { return std::exchange(m_context, nullptr); }

private:
    cmsContext m_context;
};

// A lattice is used only where its rows are Little CMS's own: every grey, a grid of 16
// levels a channel and pseudo-random colours, byte for byte.
bool latticeAgrees(const ProfileLattice& lattice, cmsHTRANSFORM handle) {
    std::vector<std::uint8_t> pixels;
    const auto add = [&](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                     static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r ^ g)});
    };
    for (std::uint32_t v = 0; v < 256; ++v) {
        add(v, v, v);
    }
    for (std::uint32_t r = 0; r < 256; r += 17) {
        for (std::uint32_t g = 0; g < 256; g += 17) {
            for (std::uint32_t b = 0; b < 256; b += 17) {
                add(r, g, b);
            }
        }
    }
    std::uint32_t seed = 0x9E3779B9u;
    for (int i = 0; i < 16384; ++i) {
        seed = seed * 1664525u + 1013904223u;
        add(seed >> 24, (seed >> 16) & 0xFF, (seed >> 8) & 0xFF);
    }
    const std::size_t count = pixels.size() / 4;
    std::vector<std::uint8_t> ours = pixels, theirs = pixels;
    lattice.transformBGRA(pixels.data(), ours.data(), count);
    cmsDoTransform(handle, pixels.data(), theirs.data(), static_cast<cmsUInt32Number>(count));
    return ours == theirs;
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
    // A context of the transform's own carries the plug-in that watches its pipeline; without
    // one (no memory) the transform is made without it, and runs through Little CMS alone.
    auto capture = std::make_unique<PipelineCapture>();
    static cmsPluginTransform observer = profileObserverPlugin();
    ProfileContext context(cmsCreateContext(&observer, capture.get()));
    const LCMSProfile profile(profileData, context.get());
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
    case cmsSigLinkClass: {
        cmsHPROFILE link = profile.handle();
        handle = cmsCreateMultiprofileTransformTHR(context.get(), &link, 1, format, format, kProfileIntent, flags);
        chain = {Link::profile};
        break;
    }
    case cmsSigAbstractClass: {
        const cmsColorSpaceSignature connection = cmsGetPCS(profile.handle());
        auto working = colorSpace ? openedProfile(colorSpace->iccData(), context.get()) : nullptr;
        if (!working) {
            working = openedProfile(cg::ColorSpace::sRGB().iccData(), context.get());
        }
        if (!working) {
            profileFail(ImageKitErrorKind::internalInconsistency);
        }
        std::vector<cmsHPROFILE> profiles{working->handle()};
        chain = {Link::workingSpace};
        std::unique_ptr<LCMSProfile> lab;
        if (connection == cmsSigLabData) {
            lab = openedProfile(cg::ColorSpace::genericLab().iccData(), context.get());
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
        handle = cmsCreateMultiprofileTransformTHR(context.get(), profiles.data(),
                                                   static_cast<cmsUInt32Number>(profiles.size()), format, format,
                                                   kProfileIntent, flags);
        break;
    }
    default:
        profileFail(ImageKitErrorKind::unknownError);
    }
    if (!handle) {
        profileFail(ImageKitErrorKind::unknown);
    }
    std::unique_ptr<const ProfileLattice> lattice;
    if (capture->lattice && latticeAgrees(*capture->lattice, handle)) {
        lattice = std::make_unique<const ProfileLattice>(std::move(*capture->lattice));
    }
    // The context outlives the transform made in it; the capture is read only while a
    // transform is being made, so it goes now.
    return std::shared_ptr<const LCMSTransform>(
        new LCMSTransform(handle, context.release(), std::move(lattice), std::move(chain)));
}

LCMSTransform::LCMSTransform(void* handle, void* context, std::unique_ptr<const ProfileLattice> lattice,
                             std::vector<Link> chain)
    : m_handle(handle), m_context(context), m_lattice(std::move(lattice)), m_chain(std::move(chain)) {}

LCMSTransform::~LCMSTransform() {
    cmsDeleteTransform(m_handle);
    if (m_context) {
        cmsDeleteContext(static_cast<cmsContext>(m_context));
    }
}

void LCMSTransform::transform(const std::uint8_t* from, std::uint8_t* to, std::size_t count) const {
    if (m_lattice) {
        m_lattice->transformBGRA(from, to, count);
    } else {
        cmsDoTransform(m_handle, from, to, static_cast<cmsUInt32Number>(count));
    }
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
