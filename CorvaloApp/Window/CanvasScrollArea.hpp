// The canvas pane of a document window: the canvas's scroll area above a strip that keeps it,
// and its scroll bars, clear of what the window lays over the pane's bottom (the view
// options bar), as content insets. Main thread.
#pragma once

#include <QKeyEvent>
#include <QMargins>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace corvalo {

// The keys that would scroll the canvas go to the window first, whose active tool may take
// them (the move tool nudges with the arrows); the window scrolls with what is left.
class CanvasScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // Scrolls as a scroll area does with the key; whether the key was one that scrolls.
    bool scrollWithKey(QKeyEvent& event) {
        if (!isScrollKey(event)) {
            return false;
        }
        QScrollArea::keyPressEvent(&event);
        return event.isAccepted();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (isScrollKey(*event)) {
            event->ignore();
            return;
        }
        QScrollArea::keyPressEvent(event);
    }

private:
    static bool isScrollKey(const QKeyEvent& event) {
        switch (event.key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
        }
    }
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
