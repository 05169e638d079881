// XMPWindow: the window-modal dialog that shows a canvas's raw XMP packet as read-only text,
// with a button that shows and hides a find bar over the text and a button that closes it.
// XMPScrollView holds the text and the find bar and posts isFindBarVisibleNotification (the
// view as object) every time the bar's visibility is set, changed or not, so the button can
// follow: on with tag 11 while the bar shows, off with tag 1 while it is hidden. Main thread.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <string_view>

namespace qik::ui {

class XMPScrollView final : public QWidget {
public:
    static constexpr std::string_view isFindBarVisibleNotification =
        "com.quorvin-it.Pictavo.XMPScrollView.isFindBarVisible";

    explicit XMPScrollView(QWidget* parent = nullptr);
    [[nodiscard]] bool isFindBarVisible() const { return m_findBarVisible; }
    void setFindBarVisible(bool visible);
    struct Ui {
        QPlainTextEdit* textView = nullptr;
        QLineEdit* findField = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    // The next occurrence of the find field's text after the cursor, wrapping once; says
    // whether one was found (and selected).
    bool findNext();

private:
    Ui m_ui;
    QWidget* m_findBar = nullptr;
    bool m_findBarVisible = false;
};

class XMPWindow final : public QDialog {
public:
    // Tags of the find button: the text finder's show and hide actions.
    static constexpr int showFindInterfaceTag = 1;
    static constexpr int hideFindInterfaceTag = 11;

    explicit XMPWindow(QWidget* parent = nullptr);
    ~XMPWindow() override;

    struct Ui {
        QPushButton* toggleFindBarButton = nullptr;
        XMPScrollView* xmpScrollView = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] int toggleFindBarButtonTag() const { return m_ui.toggleFindBarButton->property("tag").toInt(); }
    void updateFindBarButton();
    // Ends the dialog.
    void closeDialog();

private:
    Ui m_ui;
};

} // namespace qik::ui
