// ColorGradient: the gradient value of the gradient tool, fill layers, gradient maps, layer
// effects, the gradient editor and the PSD reader and writer. Two independent lists of stops
// over 0…1: colour stops (opaque colours) and opacity stops, each with the midpoint of the
// segment that ends at it; plus an optional title.
//
// Invariants: each list holds at least two stops; construction, addColorStop,
// addOpacityStop and reverse leave each list in ascending location order (stable). Moving a
// single stop does not reorder, so a dragged stop keeps its index. An invalid index leaves
// the gradient unchanged and reports nothing.
//
// Evaluation expands the midpoints into explicit stops and interpolates linearly between
// the stop at or before a location and the one after it; the end values hold beyond the
// ends. A smoothness above 0 (the layered files' interpolation setting) bends each segment
// between stored stops, per component, into a cubic in the segment's fraction as the
// midpoint bends it (the midpoint still maps to ½); its slope at a stop is the mean of the
// straight slopes on either side (flat beyond the ends), moved from the straight slope
// towards that by the smoothness, and it is held to the range of the list's values. At
// full smoothness two stops run (t + 3t² − 2t³) / 2 of the way, at half the straight slope
// at the stops, and a peak flattens at its stop, as the ramps of other editors' files show.
// The interpolation method of layered files' gradients: classic and perceptual blend the
// stored (encoded) components; linear blends them in linear light (each stop decoded with
// the sRGB transfer curve, the halfway stops of midpoints too, the result encoded again), as
// the stored pixels of other editors' files show. Opacity always blends straight.
// The mapping data is the 4096-byte table of 256 entries (red, green, blue, opacity as
// native-order floats at the locations i / 255) that the gradient map reads.
//
// The mapping data is cached in a box that copies share. Every change of a stop list puts a
// new, empty box in place instead of clearing the shared one, so a copy never sees a table
// made from stops other than its own, and the unedited copies keep theirs. The cache takes
// no part in equality or persistence.
//
// A value; used by one thread at a time (the cache is filled by a const call without a
// lock). The presets are made once, safely against concurrent first use, and only read.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/cg/Gradient.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageCore/Gradients/GradientStops.hpp"
#include "QuorvinImageCore/Gradients/GradientType.hpp"
#include "QuorvinToolKit/Memory/ValueCache.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cg {
class BitmapContext;
} // namespace cg

namespace fnd {
class Encoder;
class Decoder;
} // namespace fnd

namespace qic {

// Whether the y axis of the space a gradient is laid out in points down (a flipped view).
enum class YAxis { up, down };

class ColorGradient {
public:
    using GradientType = qic::GradientType;
    enum class Interpolation { classic, perceptual, linear };

    static constexpr std::size_t mappingEntryCount = 256;
    static constexpr std::size_t mappingDataSize = mappingEntryCount * 4 * sizeof(float);
    static constexpr int kSmoothDrawingSteps = 16;

    // Black at 0 to white at 1, fully opaque, every midpoint 0.5, no title.
    ColorGradient();
    // None when either list holds fewer than two stops; otherwise both lists sorted by
    // location, the values taken as they are.
    [[nodiscard]] static std::optional<ColorGradient> make(std::vector<ColorStop> colorStops,
                                                           std::vector<OpacityStop> opacityStops);

    [[nodiscard]] static const ColorGradient& blackToWhite();
    [[nodiscard]] static const ColorGradient& blackToTransparent();
    [[nodiscard]] static const ColorGradient& whiteToTransparent();

    [[nodiscard]] const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }

    // 0 (straight segments, every gradient made here) … 1; a change clears the cached table.
    [[nodiscard]] double smoothness() const { return m_smoothness; }
    // Held to 0…1; NaN gives 0.
    void setSmoothness(double smoothness);

    // Classic for every gradient made here; a change clears the cached table.
    [[nodiscard]] Interpolation interpolation() const { return m_interpolation; }
    void setInterpolation(Interpolation interpolation);

    [[nodiscard]] const std::vector<ColorStop>& colorStops() const { return m_colorStops; }
    [[nodiscard]] const std::vector<OpacityStop>& opacityStops() const { return m_opacityStops; }

    // Replaces every stop at exactly the new stop's location, then sorts (stable). The new
    // stop is taken as given (a colour stop keeps its alpha).
    void addColorStop(const ColorStop& stop);
    void addOpacityStop(const OpacityStop& stop);
    // Only when the index is valid and the list holds three stops or more.
    void removeColorStop(std::int64_t atIndex);
    void removeOpacityStop(std::int64_t atIndex);
    // Red, green and blue of the colour; alpha becomes 1.
    void changeColorOfStop(std::int64_t atIndex, const PixelRGBA32& color);
    // Stored unchanged.
    void changeOpacityOfStop(std::int64_t atIndex, double opacity);
    // Clamped into 0…1; no reordering.
    void changeLocationOfColorStop(std::int64_t adIndex, double location);
    void changeLocationOfOpacityStop(std::int64_t adIndex, double location);
    // Clamped into 0.05…0.95.
    void changeMidpointOfColorStop(std::int64_t adIndex, double midPoint);
    void changeMidpointOfOpacityStop(std::int64_t adIndex, double midPoint);
    // Mirrors the gradient: at x it then shows what it showed at 1 − x. Each complemented
    // midpoint moves to the stop that becomes its segment's new end.
    void reverse();
    // Every colour stop's colour re-expressed in `to` (alpha 1; locations and midpoints
    // kept). Throws ImageCoreError parameterError when `to` is not RGB and unknownError when
    // a colour cannot be made or matched; the stops are then unchanged.
    void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent);

    // ---- evaluation

    // Red, green and blue interpolated in 32-bit floats; alpha 1 except where a stop's own
    // colour is returned as stored (before the first, after the last, at a hard edge).
    [[nodiscard]] PixelRGBA32 colorAtLocation(double location) const;
    [[nodiscard]] double opacityAtLocation(double location) const;
    // The table computed from the current stops, ignoring the cache.
    [[nodiscard]] std::vector<std::byte> computedMappingData() const;
    // The cached table, computed and stored first when the cache is empty.
    [[nodiscard]] const std::vector<std::byte>& mappingData() const;
    // What the cache holds now, without computing.
    [[nodiscard]] const std::vector<std::byte>* cachedMappingData() const { return m_mappingData->stored(); }

    // The stop lists with every midpoint other than 0.5 replaced by an explicit stop.
    [[nodiscard]] std::vector<ColorStop> expandedColorStops() const;
    [[nodiscard]] std::vector<OpacityStop> expandedOpacityStops() const;

    // ---- rendering

    // A lazy recipe of the gradient laid out from `from` (location 0) to `to` (location 1):
    // a grey ramp of the form, mapped through the mapping table, dithered to `ditherLevels`
    // levels per channel when given (255 for 8-bit targets, 65535 for 16-bit). The ramps of
    // every form but angle cover the whole plane; the angle ramp turns about `from`, starting
    // in the direction of `to` (`yAxis` tells which way the angle runs). `shaped` lays out
    // like `linear`.
    [[nodiscard]] ci::Image image(GradientType type, cg::Point from, cg::Point to, YAxis yAxis = YAxis::up,
                                  std::optional<std::int64_t> ditherLevels = std::nullopt) const;

    // The locations drawing uses: 0, 1 and those of the expanded stops of both lists, sorted,
    // without duplicates. Colour and opacity are straight lines between them, so a platform
    // gradient through these follows the evaluated gradient exactly; with a smoothness each
    // span between them is divided into kSmoothDrawingSteps, so that it follows the curves.
    [[nodiscard]] std::vector<double> drawingLocations() const;
    // The platform gradient of those locations: the colour at each with the opacity as alpha,
    // in `colorSpace` (device RGB colours matched into it when it is not an RGB space). A
    // space the platform cannot wrap is reported on standard output and sRGB is used. None
    // when a value is not finite.
    [[nodiscard]] std::optional<cg::Gradient> drawingGradient(const cg::ColorSpace& colorSpace) const;
    // Fills the rectangle with the gradient at `angle` degrees (0 runs left to right,
    // counter-clockwise with y up), spanning the rectangle's extent along that direction.
    void draw(cg::BitmapContext& context, const cg::Rect& rect, double angle, const cg::ColorSpace& colorSpace) const;

    // ---- keyed form: "Color Stops", "Opacity Stops", "Smoothness" when not 0 and
    // "Interpolation" ("Perceptual" or "Linear") when not classic; no title, no cache

    void encode(fnd::Encoder& encoder) const;
    // Absent lists take the defaults; a list of fewer than two stops is dataCorrupted. The
    // stops are kept in the order read.
    [[nodiscard]] static ColorGradient decode(const fnd::Decoder& decoder);

    // ---- property-list form (the presets of the gradient tool and the gradient map)

    // "Color Stops" (dictionaries of "Color" text, "Location", "Mid Point") and "Opacity
    // Stops" ("Opacity", "Location", "Mid Point"), in the stored order, values as they are;
    // "Smoothness" when not 0.
    [[nodiscard]] fnd::plist::Dictionary plistRepresentation() const;
    // None for any missing key, value of another kind, unreadable colour text or list of
    // fewer than two stops. Values are taken unchecked, stops in the order given; a
    // smoothness that is not a number counts as missing, and is held to 0…1.
    [[nodiscard]] static std::optional<ColorGradient> fromPlistRepresentation(const fnd::plist::Dictionary& plist);

    // Stops element by element, the smoothness, the interpolation and the titles.
    friend bool operator==(const ColorGradient& a, const ColorGradient& b) {
        return a.m_colorStops == b.m_colorStops && a.m_opacityStops == b.m_opacityStops &&
               a.m_smoothness == b.m_smoothness && a.m_interpolation == b.m_interpolation && a.m_title == b.m_title;
    }

private:
    ColorGradient(std::vector<ColorStop> colorStops, std::vector<OpacityStop> opacityStops);
    // Called by every change of a stop list or of the smoothness.
    void stopsChanged();
    // The stops evaluation interpolates between: the stored ones with a smoothness, else the
    // expanded ones; their colours in linear light for the linear interpolation.
    [[nodiscard]] std::vector<ColorStop> evaluatedColorStops() const;
    [[nodiscard]] std::vector<OpacityStop> evaluatedOpacityStops() const;
    // The colour at a location over evaluated stops, encoded again after linear light.
    [[nodiscard]] PixelRGBA32 evaluatedColor(const std::vector<ColorStop>& stops, double location) const;
    // Applies the edit to the stop at a valid index; nothing for an invalid one.
    template <typename Stop, typename Edit>
    void editStop(std::vector<Stop>& stops, std::int64_t index, Edit edit) {
        if (index >= 0 && static_cast<std::uint64_t>(index) < stops.size()) {
            edit(stops[static_cast<std::size_t>(index)]);
            stopsChanged();
        }
    }

    using MappingCache = qtk::ValueCache<std::vector<std::byte>>;

    std::optional<std::string> m_title;
    std::shared_ptr<MappingCache> m_mappingData;
    std::vector<ColorStop> m_colorStops;
    std::vector<OpacityStop> m_opacityStops;
    double m_smoothness = 0.0;
    Interpolation m_interpolation = Interpolation::classic;
};

} // namespace qic
