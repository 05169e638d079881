// SegmentedControl: a row of buttons, each with a tag, either one-of-many (the selected
// segment's tag is the value) or independent switches. Segments can be removed from the
// end (a host hides choices it does not offer). onAction runs after a user click only,
// never after a programmatic selection. Main thread.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QToolButton;
class QButtonGroup;

namespace qik::ui {

class SegmentedControl final : public QWidget {
public:
    enum class Mode { selectOne, selectAny };
    struct Segment {
        QString label;
        int tag = 0;
    };

    SegmentedControl(std::vector<Segment> segments, Mode mode, QWidget* parent = nullptr);

    [[nodiscard]] int segmentCount() const { return static_cast<int>(m_buttons.size()); }
    // Removes segments from the end down to `count`.
    void setSegmentCount(int count);
    [[nodiscard]] int tag(int segment) const { return m_tags.at(static_cast<std::size_t>(segment)); }
    [[nodiscard]] std::optional<int> selectedTag() const;
    // Selects the segment with the tag (nothing selected when no segment has it).
    void selectSegment(int tag);
    [[nodiscard]] bool isSelected(int segment) const;
    void setSelected(int segment, bool selected);
    [[nodiscard]] QToolButton* button(int segment) const { return m_buttons.at(static_cast<std::size_t>(segment)); }

    std::function<void()> onAction;

private:
    Mode m_mode;
    std::vector<QToolButton*> m_buttons;
    std::vector<int> m_tags;
    QButtonGroup* m_group = nullptr;
};

} // namespace qik::ui
