// The movie of a help panel: a player view with rounded corners (radius 8) that fills its
// bounds with the picture (cropping, never letterboxing), shows no controls, starts by
// itself 1.5 s after it is first found wholly visible (after a layout or a scroll of the
// scroll area around it), and offers a minimal play button once the movie has ended. The
// movie does not repeat by itself. Main thread only.
#pragma once

#include <QImage>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <optional>

class QToolButton;
class QVideoFrame;
class QVideoSink;

namespace qtk::ui {

class HelpMoviePlayer : public QWidget {
public:
    enum class ControlsStyle { none, minimal };
    static constexpr int startDelayMilliseconds = 1500;
    static constexpr double cornerRadius = 8;

    explicit HelpMoviePlayer(QWidget* parent = nullptr);
    ~HelpMoviePlayer() override;

    [[nodiscard]] const std::optional<std::filesystem::path>& url() const { return m_url; }
    // A file makes a new player for it; none removes the player.
    void setUrl(std::optional<std::filesystem::path> url);
    [[nodiscard]] QMediaPlayer* player() const { return m_player; }
    [[nodiscard]] ControlsStyle controlsStyle() const { return m_controlsStyle; }

    void playerDidFinishPlaying();
    void playIfFullyVisible();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 3 / 4; }
    QSize sizeHint() const override { return {320, 240}; }

protected:
    // Tells the player to play (the delayed start and the play button).
    virtual void startPlayback();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setUpPlayerView();
    void observeEnclosingScrollArea();
    void stopObservingScrolling();
    void setControlsStyle(ControlsStyle style);

    std::optional<std::filesystem::path> m_url;
    QPointer<QMediaPlayer> m_player;
    QVideoSink* m_sink = nullptr;
    QImage m_frame;
    ControlsStyle m_controlsStyle = ControlsStyle::none;
    QToolButton* m_playButton = nullptr;
    QMetaObject::Connection m_horizontalScroll;
    QMetaObject::Connection m_verticalScroll;
};

} // namespace qtk::ui
