// ColorLookupTable: a 3-D colour lookup table as a plain value: title, copyright, points
// per axis, the parsed points, and the bytes, name and content type of the file it came
// from. The points are what renders; the file bytes are what an export writes back, so a
// table always leaves in the form it arrived in.
//
// Points: dimension³ of them, four floats each (R, G, B and an alpha of 1), in the order of
// the file's rows; for .cube files and for tables made from a lattice red runs fastest,
// then green, then blue (index r + g·n + b·n²). Readers never reorder, rescale or clamp.
// A table whose points are absent stands for a file no reader accepted.
//
// The identity lattice: every colour of an n-point table once, in a square 8-bit image,
// to be rendered through adjustments and read back into a table. Both lattice functions
// and the readers poll a cancellation token and throw qtk::CancellationError.
//
// Immutable after construction; copies share the points and the file bytes. Any thread.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageCore/ImageGraph/MemoryImageAccumulator.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

// Content types of the three table formats, by identifier.
inline constexpr std::string_view cube3DLUTType = "com.apple.videoapps.cube";
inline constexpr std::string_view lustre3DLUTType = "com.autodesk.3dl";
inline constexpr std::string_view speedGradeLookLUTType = "com.adobe.speedgrade-look";
// The three, in the order the open panel and drop validation offer them.
[[nodiscard]] const std::vector<std::string_view>& colorLookupTableTypes();
// The file-name extensions of a table type, the preferred first; none for another type.
[[nodiscard]] std::vector<std::string_view> colorLookupTableExtensions(std::string_view type);
// The table type a file name's extension stands for (case-insensitive), if any.
[[nodiscard]] std::optional<std::string> colorLookupTableType(std::string_view fileName);

class ColorLookupTable {
public:
    using Points = std::vector<float>;

    // Reads a file's bytes. `fileName` is the last path component of where they came from;
    // without `type` the type follows the name's extension. A .cube, .3dl or .look type
    // runs its reader, whose error is thrown. Without a known type the readers are tried
    // in turn and a file none accepts gives a table without points and no error.
    ColorLookupTable(fnd::plist::Data data, std::optional<std::string> fileName,
                     std::optional<std::string> type = std::nullopt, const qtk::CancellationToken& token = {});

    // The identity lattice of `dimension` points per axis, in a square of latticeSide()
    // pixels; the pixels after the last point start the lattice again. Fewer than 2 points
    // throws the unknown error (701); an image that cannot be allocated the out-of-memory
    // error (700).
    [[nodiscard]] static std::shared_ptr<qic::MemoryImageAccumulator<qic::PixelARGB8>>
    makeIdentityLatticeImage(std::int64_t dimension, const qtk::CancellationToken& token = {});
    // ⌈√(dimension³)⌉, or none when dimension³ does not fit in 64 bits.
    [[nodiscard]] static std::optional<std::int64_t> latticeSide(std::int64_t dimension);

    // A .cube table from a lattice rendered through adjustments: the image must cover
    // exactly the lattice square at the origin (else the unknown error, 701). The .cube
    // text (creator, copyright, TITLE, LUT_3D_SIZE, six-decimal rows) becomes the table's
    // file, named after the title; title and copyright are read back from it, so only their
    // printable ASCII characters remain.
    [[nodiscard]] static ColorLookupTable fromLattice(const ci::Image& latticeImage, std::int64_t dimension,
                                                      std::string_view title, std::string_view copyright,
                                                      const qtk::CancellationToken& token = {});

    [[nodiscard]] const std::string& title() const { return m_title; }
    [[nodiscard]] const std::string& copyright() const { return m_copyright; }
    [[nodiscard]] std::int64_t dimension() const { return m_dimension; }
    // Null when no reader accepted the file.
    [[nodiscard]] const std::shared_ptr<const Points>& data() const { return m_data; }
    [[nodiscard]] const fnd::plist::Data& originalFileData() const { return m_originalFileData; }
    [[nodiscard]] const std::optional<std::string>& originalFileName() const { return m_originalFileName; }
    [[nodiscard]] const std::optional<std::string>& originalFileType() const { return m_originalFileType; }

    // The points as RGB triples with blue running fastest (triple r·n² + g·n + b), the grid
    // order of an ICC colour lookup. `destination` must hold exactly 3 floats per point
    // (none without points), else ImageKitError kind 20 (702).
    void copyPointsBlueFastest(std::span<float> destination, const qtk::CancellationToken& token = {}) const;
    // The table as an ICC device-link profile (version 3.4, RGB to RGB, perceptual) whose
    // description and copyright are the table's; errors are 700, 702 and 900.
    [[nodiscard]] std::vector<std::uint8_t> deviceLinkProfileData(const qtk::CancellationToken& token = {}) const;

    // The name a file of this table gets when it leaves without a name of its own: the
    // file name; else the title, "." and the type's first extension ("Warm.cube"); else
    // empty.
    [[nodiscard]] std::string proposedFileName() const;

    // All seven fields; points and file bytes by content.
    friend bool operator==(const ColorLookupTable& a, const ColorLookupTable& b);

private:
    void readCube(const qtk::CancellationToken& token);
    void read3DL(const qtk::CancellationToken& token);
    void readLook();
    void setPoints(Points points, std::int64_t size);

    std::string m_title;
    std::string m_copyright;
    std::int64_t m_dimension = 0;
    std::shared_ptr<const Points> m_data;
    fnd::plist::Data m_originalFileData;
    std::optional<std::string> m_originalFileName;
    std::optional<std::string> m_originalFileType;
};

// Keeps the characters U+0020 … U+007E, in order.
[[nodiscard]] std::string printableASCII(std::string_view text);

} // namespace qik
