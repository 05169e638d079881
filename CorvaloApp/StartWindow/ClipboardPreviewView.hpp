// ClipboardPreviewView: the start window's picture of the clipboard. It keeps the click
// count of the last press and sends its action on every press, so its owner tells one click
// from two: a double click sends a press (count 1), then the double click (count 2). Main
// thread.
#pragma once

#include <QLabel>

#include <functional>

namespace corvalo {

class ClipboardPreviewView final : public QLabel {
public:
    explicit ClipboardPreviewView(QWidget* parent = nullptr);

    [[nodiscard]] int clickCount() const { return m_clickCount; }
    // Called with the view on every press.
    std::function<void(ClipboardPreviewView&)> action;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void sendAction(int clickCount);

    int m_clickCount = 0;
};

} // namespace corvalo
