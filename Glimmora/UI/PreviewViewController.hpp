// The preview window's contents: a document's stored preview in a scroll area, zoomed once to
// fit the visible area and centred while smaller than it; later resizes leave the zoom alone.
// Magnified previews are drawn with nearest-neighbour sampling, so pixels stay sharp.
#pragma once

#include "Glimmora/Rendering/PreviewRenderer.hpp"

#include <QImage>
#include <QScrollArea>

#include <filesystem>
#include <functional>
#include <optional>

namespace glimmora {

// Draws its image scaled by the controller's magnification, pixel for pixel when magnified.
class PreviewImageView final : public QWidget {
public:
    using QWidget::QWidget;

    [[nodiscard]] const QImage& image() const { return m_image; }
    void setImage(QImage image);
    void setMagnification(double magnification);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    double m_magnification = 1;
};

class PreviewViewController final : public QScrollArea {
public:
    static constexpr double minimumMagnification = 0.01;
    static constexpr double maximumMagnification = 64;

    explicit PreviewViewController(QWidget* parent = nullptr);

    // Reads and shows the preview of `file` on the event loop, then calls `completion` once:
    // with nothing on success, else with the error that stopped it (the views unchanged).
    using Completion = std::function<void(std::optional<ErrorDescription>)>;
    void preparePreviewOfFile(const std::filesystem::path& file, Completion completion);
    // The same at once, for callers that wait anyway.
    std::optional<ErrorDescription> showPreviewOfFile(const std::filesystem::path& file);
    // The same, giving the error as thrown (nothing on success).
    std::exception_ptr loadPreviewOfFile(const std::filesystem::path& file);
    // Shows an image as a prepared preview does (the step after reading).
    void showImage(QImage image);

    // The image view in the scroll area, for tests.
    struct Ui {
        PreviewImageView* imageView = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] bool didZoomToFit() const { return m_didZoomToFit; }
    [[nodiscard]] double magnification() const { return m_magnification; }
    // Clamped to the limits above; keeps the image view's size in step.
    void setMagnification(double magnification);
    // Zooms to fit once the visible area has a size and there is an image.
    void zoomToFitIfNeeded();

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Ui m_ui;
    bool m_didZoomToFit = false;
    double m_magnification = 1;
    QSize m_preferredContentSize;
};

// A top-level window showing the preview of `file`, deleted when closed; nothing (and the
// error) when the preview cannot be read.
struct PreviewWindowResult {
    PreviewViewController* window = nullptr;
    std::optional<ErrorDescription> error;
    std::exception_ptr exception; // the error as thrown, for callers that present errors
};
[[nodiscard]] PreviewWindowResult openPreviewWindow(const std::filesystem::path& file, QWidget* parent = nullptr);

// The preview as a QImage (a deep copy of the renderer's pixels).
[[nodiscard]] QImage qImageOf(const PreviewImage& image);

} // namespace glimmora
