// The canvas pane of a document window: the canvas's scroll area above a strip that keeps it,
// and its scroll bars, clear of what the window lays over the pane's bottom (the view
// options bar), as content insets. Main thread.
#pragma once

#include <QMargins>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace corvalo {

class CanvasScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
};

class CanvasPane final : public QWidget {
public:
    CanvasPane() : m_scrollArea(new CanvasScrollArea(this)), m_bottomStrip(new QWidget(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(m_scrollArea, 1);
        layout->addWidget(m_bottomStrip);
        m_bottomStrip->setFixedHeight(0);
    }
    [[nodiscard]] CanvasScrollArea& scrollArea() const { return *m_scrollArea; }
    [[nodiscard]] const QMargins& contentInsets() const { return m_contentInsets; }
    void setContentInsets(const QMargins& insets) {
        m_contentInsets = insets;
        m_bottomStrip->setFixedHeight(insets.bottom());
    }

private:
    CanvasScrollArea* m_scrollArea;
    QWidget* m_bottomStrip;
    QMargins m_contentInsets;
};

} // namespace corvalo
