// Snapping to alignment guides and angles, shared by every drag that aligns (one drag at a
// time: the controller of the process keeps the state of the current drag).
//
// A tool offers the dragged item's points and the candidate guide coordinates (page
// coordinates); the controller proposes the nearest guide on each axis, asks its feedback
// filter whether to take it, and returns the offset that puts the item on it. Snapping is in
// force for an event when the user default "Snap" differs from whether Command is held.
// The filter is given the previous, aligned and default position of one axis in view points;
// by default it takes a snap when aligned and default lie at most 6 view points apart. The
// platform has no haptic alignment feedback, so none is given. Main thread.
#pragma once

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Tools/FourPointsRect.hpp"
#include "QuorvinImageKit/Tools/ToolEvent.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {
class UserDefaults;
}

namespace qik {

class ImageKitView;
class PixelBufferTransformAffine;

class SnappingController {
public:
    static constexpr std::string_view snappingPrefKey = "Snap";
    static constexpr double defaultFeedbackDistance = 6;

    enum class Axis : std::uint8_t { horizontal, vertical };
    // Whether to take an alignment: positions along one axis in view points.
    using FeedbackFilter =
        std::function<bool(Axis axis, double previous, double aligned, double defaultPosition, const ToolEvent& event)>;

    struct Guides {
        std::optional<double> x;
        std::optional<double> y;
        friend bool operator==(const Guides&, const Guides&) = default;
    };
    struct Result {
        double offsetX = 0;
        double offsetY = 0;
        // The x of the vertical guide line met, and the y of the horizontal one.
        std::optional<double> horizontalGuide;
        std::optional<double> verticalGuide;
        friend bool operator==(const Result&, const Result&) = default;
    };

    // Follows the defaults' "Snap" for its life.
    explicit SnappingController(fnd::UserDefaults& defaults);
    ~SnappingController();
    SnappingController(const SnappingController&) = delete;
    SnappingController& operator=(const SnappingController&) = delete;

    [[nodiscard]] static FeedbackFilter defaultFeedbackFilter();
    void setFeedbackFilter(FeedbackFilter filter) { m_feedbackFilter = std::move(filter); }

    [[nodiscard]] bool isSnapping() const { return m_isSnapping; }
    void setSnapping(bool snapping) { m_isSnapping = snapping; }
    // The drag's state: a tool sets both at mouse-down (start location, no guides).
    [[nodiscard]] cg::Point previousPoint() const { return m_previousPoint; }
    void setPreviousPoint(cg::Point point) { m_previousPoint = point; }
    [[nodiscard]] const Guides& previousGuides() const { return m_previousGuides; }
    void setPreviousGuides(Guides guides) { m_previousGuides = guides; }

    [[nodiscard]] bool isSnappingInForce(const ToolEvent& event) const;

    // Points, candidates and location (the drag location before snapping) in page
    // coordinates. The earlier point keeps a tie.
    Result snapToGuides(const std::vector<cg::Point>& points, const std::set<double>& xs, const std::set<double>& ys,
                        const ToolEvent& event, const ImageKitView& view, cg::Point location);
    // One handle of a quadrilateral moved by the drag's translation; a side handle keeps only
    // the axis it moves along at the transform's rotation (0, 90, 180, 270 degrees exactly),
    // and with Command held it does not snap at all.
    Result snapHandle(const FourPointsRect& rect, FourPointsRect::Part handle,
                      const PixelBufferTransformAffine& transform, const std::set<double>& xs,
                      const std::set<double>& ys, const ToolEvent& event, const ImageKitView& view, cg::Point location,
                      cg::Vector translation);
    // Degrees; the new angle lies in [0, 360). Pulls an angle near a multiple of 15 onto it
    // when it moved less than 5 degrees from the previous one; uses the current event.
    [[nodiscard]] double snapAngle(double angle, double previousAngle) const;

private:
    void reloadSetting();

    fnd::UserDefaults& m_defaults;
    bool m_isSnapping = false;
    FeedbackFilter m_feedbackFilter;
    fnd::ObserverToken m_observation;
    cg::Point m_previousPoint;
    Guides m_previousGuides;
};

// The controller of the process over the standard defaults, made on first use.
[[nodiscard]] SnappingController& sharedSnappingController();

// {min, mid, max x} and {min, mid, max y} of the rectangle.
[[nodiscard]] std::pair<std::set<double>, std::set<double>> alignmentGuideCoordinates(const cg::Rect& rect);
// Column by column (left, middle, right), each from top to bottom: the corners, the edge
// middles and the centre.
[[nodiscard]] std::array<cg::Point, 9> snappingPoints(const FourPointsRect& rect);
// Yellow lines across the whole view, into a context set up in view coordinates.
void drawAlignmentGuides(std::optional<double> horizontalGuide, std::optional<double> verticalGuide,
                         const ImageKitView& view, cg::BitmapContext& context);

} // namespace qik
