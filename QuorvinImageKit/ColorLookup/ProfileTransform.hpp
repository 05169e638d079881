// Rendering through an ICC profile of class abstract or device link, with Little CMS on the
// CPU, 8 bits per channel, as a processor kernel in the lazily rendered image graph.
//
// LCMSTransform owns one transform. A device link is used alone; an abstract profile sits
// between the page's working profile W and W again (W, abstract, W), with generic Lab in
// front of it when its connection space is Lab (W, Lab, abstract, W), so values stay in the
// page's colour space. W is the page space's ICC profile, or sRGB without one. Pixels are
// BGRA, alpha carried through untouched.
//
// A finished transform is immutable and is shared by the render threads without a lock:
// the kernel is concurrent, so the tiles of one render are transformed at once. Where
// Little CMS reduces the chain to curves and a 3-D table, as it does for 8-bit RGB, rows
// run through a ProfileLattice of the same numbers, which gives Little CMS's bytes without
// its per-pixel calls; each transform has a Little CMS context of its own for that.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Kernel.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qik {

class ProfileLattice;

class LCMSTransform {
public:
    // What a transform was made from, in chain order.
    enum class Link { profile, workingSpace, genericLab };

    // Bytes Little CMS cannot open, or an abstract profile without a usable working or Lab
    // profile: 702. A profile of another class: 701. No transform: 900.
    [[nodiscard]] static std::shared_ptr<const LCMSTransform> make(std::span<const std::uint8_t> profile,
                                                                   const std::optional<cg::ColorSpace>& colorSpace);
    ~LCMSTransform();
    LCMSTransform(const LCMSTransform&) = delete;
    LCMSTransform& operator=(const LCMSTransform&) = delete;

    [[nodiscard]] const std::vector<Link>& chain() const { return m_chain; }
    // `count` BGRA8 pixels; `from` and `to` may be the same row; the alpha of `to` is left
    // as it is.
    void transform(const std::uint8_t* from, std::uint8_t* to, std::size_t count) const;
    // Whether rows run through the lattice taken from Little CMS's optimised pipeline (its
    // own answers, checked when the transform was made) rather than through Little CMS.
    [[nodiscard]] bool runsOwnLattice() const { return m_lattice != nullptr; }

private:
    LCMSTransform(void* handle, void* context, std::unique_ptr<const ProfileLattice> lattice, std::vector<Link> chain);
    void* m_handle;
    void* m_context;
    std::unique_ptr<const ProfileLattice> m_lattice;
    std::vector<Link> m_chain;
};

// The processor kernel "ColorLookupFilterTransformByProfileProcessor": BGRA8 in and out,
// the transform under the argument "transform" (a std::shared_ptr<const LCMSTransform>).
[[nodiscard]] const std::shared_ptr<const ci::ProcessorKernel>& profileTransformProcessor();

// The image through the transform: unchanged for an empty extent (nothing runs); an
// infinite extent throws 701. Alpha is unpremultiplied around the kernel, so it passes.
[[nodiscard]] ci::Image applyingProfileTransform(const ci::Image& image,
                                                 const std::shared_ptr<const LCMSTransform>& transform);

// The profile's description ('desc'), for showing: none when the bytes are no ICC profile
// Little CMS can open; an empty text when it has no description.
[[nodiscard]] std::optional<std::string> iccProfileDescription(std::span<const std::uint8_t> profile);

} // namespace qik
