// PatternButton: the pattern well of the panels that edit a pattern. Two segments: the
// swatch (45 points), which shows the pattern tiled, and the narrow picker button; a click
// on either sends the well's own action, which the owning panel sets (it opens its picker).
//
// The swatch copies and pastes the pattern (its context menu), is dragged out as the
// pattern's keyed form and a promised pattern file, and takes dropped patterns and pattern
// files: one pattern becomes the well's, several offer a menu of them. A drop that gives no
// pattern is refused and changes nothing.
//
// Setting `pattern` to another object (not merely an equal one) redraws the swatch and posts
// patternDidChangeNotification, object the well, user info {patternKey: shared_ptr<Pattern>},
// empty when the pattern was removed. Main thread.
#pragma once

#include "QuorvinImageKit/Patterns/Pattern.hpp"
#include "QuorvinImageKit/UI/Colors/CustomSegmentedButton.hpp"

#include <QPoint>

#include <functional>
#include <memory>
#include <string_view>

class QAction;
class QMenu;
class QMimeData;

namespace qik::ui {

inline constexpr std::string_view patternKey = "Pattern";

class PatternButton final : public CustomSegmentedButton {
public:
    static constexpr std::string_view patternDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.PatternButton.patternDidChangeNotification";
    static constexpr int swatchSegment = 0;
    static constexpr int pickerSegment = 1;

    // Shows the menu at the global point and answers the chosen action, none when dismissed;
    // tests replace it.
    using MenuPresenter = std::function<QAction*(QMenu& menu, QPoint globalPosition)>;

    explicit PatternButton(QWidget* parent = nullptr);

    [[nodiscard]] const std::shared_ptr<Pattern>& pattern() const { return m_pattern; }
    void setPattern(const std::shared_ptr<Pattern>& pattern);

    // The action both segments send; none by default.
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    [[nodiscard]] QMenu* contextMenu() const { return m_menu; }
    // The picker button's rectangle, where a popover opened by it points.
    [[nodiscard]] QRectF detailBreakoutItemRect() const { return segmentRect(pickerSegment); }

    // The context menu's commands. Copy without a bitmap pattern presents the internal-
    // inconsistency error and leaves the clipboard alone; paste without a pattern there
    // presents the unknown error and keeps the pattern.
    void copyPattern();
    void pastePattern();
    [[nodiscard]] bool canPastePattern() const;

    // Whether a drag's data offers something the well takes.
    [[nodiscard]] static bool acceptsDrop(const QMimeData& data);
    // Takes a drop: answers whether it gave a pattern (several: the menu's choice, nothing
    // when it is dismissed).
    bool performDrop(const QMimeData& data);
    void setMenuPresenter(MenuPresenter presenter) { m_menuPresenter = std::move(presenter); }
    [[nodiscard]] bool isDropTarget() const { return m_isDropTarget; }

protected:
    void drawSegment(QPainter& painter, int index) override;
    void dragSegment(int index, QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void endDropTarget();
    void importPatterns(std::vector<std::shared_ptr<BitmapPattern>> patterns);

    std::shared_ptr<Pattern> m_pattern;
    std::function<void()> m_action;
    QMenu* m_menu = nullptr;
    QAction* m_pasteAction = nullptr;
    MenuPresenter m_menuPresenter;
    bool m_isDropTarget = false;
    int m_selectedDroppedPatternIndex = 0;
};

} // namespace qik::ui
