// A plain background box for detail areas, in one of three styles. It clips its children
// to its bounds.
#pragma once

#include <QWidget>

#include <optional>

namespace qtk::ui {

class DetailBox : public QWidget {
public:
    // Forms store the number.
    enum class Style { lined = 0, linedSecondary = 1, rounded = 2 };

    // 0, 1 and 2; nothing for any other number.
    [[nodiscard]] static std::optional<Style> styleFromRawValue(int raw);

    explicit DetailBox(QWidget* parent = nullptr, Style style = Style::lined);

    // Not style(): that is QWidget's, and a box keeps its QStyle.
    [[nodiscard]] Style boxStyle() const { return m_style; }
    void setBoxStyle(Style style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
};

} // namespace qtk::ui
