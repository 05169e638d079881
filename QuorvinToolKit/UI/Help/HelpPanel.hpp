// A self-building view that shows a short help movie above a help text, both chosen by a
// help identifier among the main bundle's resources:
//   movie  "HelpPanel.<identifier>.mp4", else "….mov"
//   text   "HelpPanel.<identifier>.html", else the folder "….htmld" holding "index.html"
//          beside its images
// In the text, "$c$" becomes a picture of a clicking pointer and "$m$" one of a pointer
// that moves and clicks. A missing movie hides the movie; a missing or unreadable text
// keeps the text shown before. Main thread only.
#pragma once

#include <QTextBrowser>
#include <QWidget>

#include <optional>
#include <string>

namespace qtk::ui {

class DetailBox;
class HelpMoviePlayer;

// The help text: read-only, selectable, as tall as its text at the width it is given.
class HelpTextView final : public QTextBrowser {
public:
    explicit HelpTextView(QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
};

class HelpPanel : public QWidget {
public:
    static constexpr std::string_view clickPlaceholder = "$c$";

    explicit HelpPanel(QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<std::string>& helpIdentifier() const { return m_helpIdentifier; }
    void setHelpIdentifier(std::optional<std::string> identifier);

    struct Ui {
        HelpMoviePlayer* movieView = nullptr;
        HelpTextView* helpTextView = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }

    // The second placeholder, made from the first: "$m$".
    [[nodiscard]] static std::string motionClickPlaceholder();

private:
    void setUpSubviews();
    void loadHelpContent();

    std::optional<std::string> m_helpIdentifier;
    Ui m_ui;
};

} // namespace qtk::ui
