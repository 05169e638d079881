/*
 * Builds a plain top-level window around one word-wrapped rich-text label, created by the base
 * class on the first call of window().
 */
#include "CorvaloApp/SharedWindows/WhatsNewWindow.hpp"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace corvalo {

WhatsNewWindow& WhatsNewWindow::shared() {
    // The static is a plain pointer, so no static destructor tears down a widget after the
    // application object has gone.
    static WhatsNewWindow* window = new WhatsNewWindow();
    return *window;
}

std::unique_ptr<QWidget> WhatsNewWindow::loadWindow() {
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
    window->setWindowTitle(QObject::tr("What's New"));
    auto* layout = new QVBoxLayout(window.get());
    auto* text = new QLabel(QObject::tr("<h2>What's new in Corvalo 2.3</h2>"
                                        "<p>Documents open, save, autosave and print in their own windows.</p>"),
                            window.get());
    text->setWordWrap(true);
    layout->addWidget(text);
    window->resize(420, 200);
    return window;
}

} // namespace corvalo
