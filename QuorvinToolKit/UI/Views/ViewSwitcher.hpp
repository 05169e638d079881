// A container that shows exactly one content view at a time, pinned to its four edges.
//
// Assigning a view makes it the switcher's child in place of the previous one; the previous
// view is taken out of the switcher (hidden, without a parent) and belongs to the caller
// again. The current view belongs to the switcher and goes with it. The switcher never
// changes its own size. Main thread only.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qtk::ui {

class ViewSwitcher : public QWidget {
public:
    explicit ViewSwitcher(QWidget* parent = nullptr);

    [[nodiscard]] QWidget* contentView() const { return m_contentView; }
    // Null removes the current view and leaves the switcher empty.
    void setContentView(QWidget* view);

private:
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_contentView;
};

// A view filled with one colour, red unless told otherwise. The colour shows only once
// awakeFromNib() applied it, as when the view comes from a form; later changes of `color`
// do not show.
class ColorView : public QWidget {
public:
    explicit ColorView(QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<QColor>& color() const { return m_color; }
    void setColor(std::optional<QColor> color) { m_color = std::move(color); }
    void awakeFromNib();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_color;
    std::optional<QColor> m_applied;
};

// A view that takes keyboard focus when clicked, once it is in a shown window.
class KeyView : public QWidget {
public:
    explicit KeyView(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace qtk::ui
