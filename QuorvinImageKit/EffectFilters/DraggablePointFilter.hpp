// DraggablePointFilter: a filter whose one draggable point (a centre, an origin) lies in page
// coordinates and is kept as given. Assigning it ignores a point that is not finite (a preset's
// text may read as NaN) and otherwise tells the observer before and after, registers an undo
// step and refreshes the panes, so their fields follow a handle dragged on the canvas.
// Attaching to a page can move the point to the page's middle (halves kept): that is no edit of
// the document, so it is told to the observer but not undoable (an undo step would outlive the
// preview). Setters on the main thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

#include <concepts>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qik {

class DraggablePointFilter : public Filter {
public:
    // When attaching to a page moves the point to its middle.
    enum class Recentring { never, onAnotherPage, onEveryPage };

    [[nodiscard]] std::vector<std::string_view> draggablePointKeyPaths() const override { return {m_keyPath}; }
    [[nodiscard]] std::optional<cg::Point> pointValue(std::string_view keyPath) const override;
    void setPointValue(std::string_view keyPath, cg::Point point) override;
    void setPage(const std::shared_ptr<CanvasPage>& page) override;

protected:
    DraggablePointFilter(std::string_view keyPath, Recentring recentring, std::span<const FilterParameter> parameters);

    [[nodiscard]] cg::Point draggablePoint() const { return m_point; }
    void setDraggablePoint(cg::Point point);
    // A kind's copy: its fresh filter given these settings, then this point.
    template <std::derived_from<DraggablePointFilter> F>
    [[nodiscard]] std::shared_ptr<Filter> copiedWithPoint(std::shared_ptr<F> fresh) const {
        copySettings(*fresh);
        static_cast<DraggablePointFilter&>(*fresh).setDraggablePoint(m_point);
        return fresh;
    }

private:
    // The setter's steps, with or without its undo action.
    void moveDraggablePoint(cg::Point point, bool undoable);

    std::string_view m_keyPath;
    Recentring m_recentring;
    cg::Point m_point{0, 0};
};

} // namespace qik
