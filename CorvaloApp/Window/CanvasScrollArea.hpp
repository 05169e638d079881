// The scroll area of a document window's canvas: its viewport keeps clear of what the window
// lays over it (the view options bar), as content insets. Main thread.
#pragma once

#include <QMargins>
#include <QScrollArea>

namespace corvalo {

class CanvasScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    [[nodiscard]] const QMargins& contentInsets() const { return m_contentInsets; }
    void setContentInsets(const QMargins& insets) {
        m_contentInsets = insets;
        setViewportMargins(insets);
    }

private:
    QMargins m_contentInsets;
};

} // namespace corvalo
