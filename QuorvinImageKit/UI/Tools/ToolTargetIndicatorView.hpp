// ToolTargetIndicatorView: the small picture in a tool options panel of what the tool works
// on: the thumbnail of its targets' first one on a checkerboard inside a rim, optionally with
// the invalid-target picture and a lock badge over it; with no target, the no-target picture.
//
// Targets are held weakly; the view follows their thumbnail notifications and copies the
// thumbnail on the main queue (never inside the call that asked). Main thread.
#pragma once

#include "QuorvinImageKit/Thumbnails/ThumbnailProvider.hpp"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <vector>

namespace qik::ui {

class ToolTargetIndicatorView : public QWidget {
public:
    static constexpr double minThumbnailWidth = 24;
    static constexpr double minThumbnailHeight = 24;

    // Where the thumbnail and the checkerboard frame go in a view of the size, in Qt's
    // widget coordinates; `scale` is device pixels per point.
    struct Layout {
        QRectF thumbnail;
        QRectF frame;
    };
    [[nodiscard]] static Layout layout(QSizeF viewSize, QSizeF imageSize, double scale);

    explicit ToolTargetIndicatorView(QWidget* parent = nullptr);
    ~ToolTargetIndicatorView() override;

    // The targets still alive, in order.
    [[nodiscard]] std::vector<std::shared_ptr<ThumbnailProvider>> targets() const;
    void setTargets(const std::vector<std::shared_ptr<ThumbnailProvider>>& targets);
    [[nodiscard]] bool isDrawingInvalidTargetOverlay() const { return m_isDrawingInvalidTargetOverlay; }
    void setDrawingInvalidTargetOverlay(bool drawing);
    [[nodiscard]] bool isDrawingLockedBadge() const { return m_isDrawingLockedBadge; }
    void setDrawingLockedBadge(bool drawing);
    // Schedules the copy of the first target's thumbnail.
    void updateThumbnail();

    // The picture shown; null when there is none.
    [[nodiscard]] const QImage& image() const { return m_image; }
    // How many times the view asked to be redrawn (each flag change, each new picture).
    [[nodiscard]] int redrawRequests() const { return m_redrawRequests; }

    [[nodiscard]] QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void copyThumbnail();
    void requestRedraw();

    std::vector<std::weak_ptr<ThumbnailProvider>> m_weakTargets;
    bool m_isDrawingInvalidTargetOverlay = false;
    bool m_isDrawingLockedBadge = false;
    QImage m_image;
    int m_redrawRequests = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A white 16 × 16 tile with its upper-left and lower-right 8 × 8 quadrants light grey.
[[nodiscard]] const QImage& transparencyTile();

} // namespace qik::ui
