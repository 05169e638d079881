// A row of buttons that acts as one control: each segment is a button with a title; in the
// selecting style one segment stays chosen, in the momentary style a click only reports.
// The controls of the import window's toolbar are made of it. Main thread.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;

namespace corvalo {

class SegmentedControl final : public QWidget {
public:
    enum class Tracking { selectOne, momentary };

    SegmentedControl(const std::vector<QString>& titles, Tracking tracking, QWidget* parent = nullptr);

    [[nodiscard]] int segmentCount() const { return static_cast<int>(m_buttons.size()); }
    [[nodiscard]] QToolButton* segment(int index) const { return m_buttons.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] int selectedSegment() const;
    void setSelectedSegment(int index);
    // Clicks the segment as a user would.
    void performClick(int index);

    // Told of every click with the segment clicked.
    std::function<void(int)> action;

private:
    std::vector<QToolButton*> m_buttons;
    Tracking m_tracking;
};

} // namespace corvalo
