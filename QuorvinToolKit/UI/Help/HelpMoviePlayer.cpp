/*
 * Plays one local movie in a widget that draws the frames itself. Frames travel from the media
 * player through the video sink into m_frame, and each new one asks for a repaint. Showing,
 * resizing and scrolling lead to the same visibility check, which starts playback after a delay;
 * the end of the movie brings up a button that rewinds and plays again. The sink and button are
 * made once, while the player is replaced with each url.
 */
#include "QuorvinToolKit/UI/Help/HelpMoviePlayer.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>

namespace qtk::ui {

HelpMoviePlayer::HelpMoviePlayer(QWidget* parent) : QWidget(parent) { setUpPlayerView(); }

HelpMoviePlayer::~HelpMoviePlayer() { stopObservingScrolling(); }

void HelpMoviePlayer::setUpPlayerView() {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_sink = new QVideoSink(this);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        m_frame = frame.toImage();
        update();
    });
    m_playButton = new QToolButton(this);
    m_playButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_playButton->setAutoRaise(true);
    m_playButton->setIconSize(QSize(32, 32));
    m_playButton->hide();
    connect(m_playButton, &QToolButton::clicked, this, [this] {
        if (m_player) {
            m_player->setPosition(0);
            startPlayback();
        }
    });
}

void HelpMoviePlayer::setUrl(std::optional<std::filesystem::path> url) {
    m_url = std::move(url);
    // Deleting the player also clears the QPointer, so with no url the other methods see no
    // player; deleting null does nothing. The old frame goes too, which leaves the view black
    // until the new movie delivers one.
    delete m_player.data();
    m_frame = QImage();
    setControlsStyle(ControlsStyle::none);
    if (!m_url) {
        update();
        return;
    }
    auto* player = new QMediaPlayer(this);
    player->setVideoOutput(m_sink);
    // Only the end of this player's own movie counts.
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this, player](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia && player == m_player) {
            playerDidFinishPlaying();
        }
    });
    player->setSource(QUrl::fromLocalFile(QString::fromStdString(m_url->string())));
    m_player = player;
    update();
}

void HelpMoviePlayer::playerDidFinishPlaying() { setControlsStyle(ControlsStyle::minimal); }

void HelpMoviePlayer::setControlsStyle(ControlsStyle style) {
    m_controlsStyle = style;
    m_playButton->setVisible(style == ControlsStyle::minimal);
}

void HelpMoviePlayer::startPlayback() {
    if (m_player) {
        setControlsStyle(ControlsStyle::none);
        m_player->play();
    }
}

void HelpMoviePlayer::playIfFullyVisible() {
    if (!m_player || !isVisible() || width() <= 0 || height() <= 0) {
        return;
    }
    // What remains of the rectangle after taking away the visible region is covered or scrolled
    // out, so even one hidden row of pixels means waiting for the next trigger.
    if (!QRegion(rect()).subtracted(visibleRegion()).isEmpty()) {
        return;
    }
    // Scrolling need not trigger further starts. When the timer fires, startPlayback looks at
    // m_player again, since the url may have changed or gone during the delay.
    stopObservingScrolling();
    QTimer::singleShot(startDelayMilliseconds, this, [this] { startPlayback(); });
}

void HelpMoviePlayer::observeEnclosingScrollArea() {
    // Old connections go first; otherwise repeated calls would add up and one scroll step would
    // run the check several times.
    stopObservingScrolling();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(ancestor);
        if (!area) {
            continue;
        }
        auto scrolled = [this] { playIfFullyVisible(); };
        m_horizontalScroll = connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
        m_verticalScroll = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
        return;
    }
}

void HelpMoviePlayer::stopObservingScrolling() {
    disconnect(m_horizontalScroll);
    disconnect(m_verticalScroll);
}

bool HelpMoviePlayer::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Only a change of the direct parent arrives here; when a farther ancestor moves, the next
    // show event looks for the scroll area again.
    if (event->type() == QEvent::ParentChange) {
        observeEnclosingScrollArea();
    }
    return handled;
}

void HelpMoviePlayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    observeEnclosingScrollArea();
    playIfFullyVisible();
}

void HelpMoviePlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize button = m_playButton->sizeHint();
    m_playButton->setGeometry(QRect(QPoint((width() - button.width()) / 2, (height() - button.height()) / 2), button));
    playIfFullyVisible();
}

void HelpMoviePlayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(corners);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull()) {
        return;
    }
    // Fill the view, cropping what does not fit.
    QSizeF size = m_frame.size();
    // A 1920 x 1080 frame in a 320 x 240 view scales to about 426.7 x 240; centred, it loses some
    // 53 points on each side to the clip path.
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(), size);
    target.moveCenter(QRectF(rect()).center());
    painter.drawImage(target, m_frame);
}

} // namespace qtk::ui
