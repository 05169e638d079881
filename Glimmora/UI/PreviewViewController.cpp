/*
 * Shows a document's preview in a scrolling view, either inside another widget or as a window of
 * its own. A file is rendered to an image, which the controller hands to an inner view that sizes
 * itself to image size times magnification. Each new image is fitted to the visible area once, as
 * soon as the controller is shown with a size; later resizes leave the magnification alone.
 * Loading errors are returned to the caller and leave the shown image as it was.
 */
#include "Glimmora/UI/PreviewViewController.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace glimmora {

void PreviewImageView::setImage(QImage image) {
    m_image = std::move(image);
    // Applies the current magnification again, because the widget's size depends on the new
    // image's size.
    setMagnification(m_magnification);
}

void PreviewImageView::setMagnification(double magnification) {
    m_magnification = magnification;
    // Each side is rounded and kept at one pixel or more: 1000 by 2 at 0.1 gives 100 by 1.
    const QSize size(std::max(1, int(std::lround(m_image.width() * magnification))),
                     std::max(1, int(std::lround(m_image.height() * magnification))));
    resize(m_image.isNull() ? QSize(0, 0) : size);
    // Needed for a new image of the same size, where resize changes nothing and would cause no
    // repaint.
    update();
}

void PreviewImageView::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) {
        return;
    }
    QPainter painter(this);
    // Sharp pixels when magnified; a smooth reduction otherwise.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_magnification < 1);
    painter.drawImage(rect(), m_image);
}

PreviewViewController::PreviewViewController(QWidget* parent) : QScrollArea(parent) {
    setObjectName("PreviewViewController");
    m_ui.imageView = new PreviewImageView;
    m_ui.imageView->setObjectName("PreviewImageView");
    // The scroll area takes ownership of the view, which is why it is created without a parent.
    setWidget(m_ui.imageView);
    // The view must keep the size its magnification gives it; a resizable widget would be
    // stretched to the visible area.
    setWidgetResizable(false);
    // Centred in each direction in which the preview is smaller than the visible area.
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Dark);
}

void PreviewViewController::preparePreviewOfFile(const std::filesystem::path& file, Completion completion) {
    // Runs from the event loop after this call has returned, so the path and completion are
    // captured by value. With `this` as context, the timer is dropped if the controller is
    // destroyed first.
    QTimer::singleShot(0, this, [this, file, completion = std::move(completion)] {
        const auto error = showPreviewOfFile(file);
        if (completion) {
            completion(error);
        }
    });
}

std::optional<ErrorDescription> PreviewViewController::showPreviewOfFile(const std::filesystem::path& file) {
    if (const auto error = loadPreviewOfFile(file)) {
        return describeError(error);
    }
    return std::nullopt;
}

std::exception_ptr PreviewViewController::loadPreviewOfFile(const std::filesystem::path& file) {
    QImage image;
    try {
        image = qImageOf(PreviewRenderer::renderFile(file));
    } catch (...) {
        return std::current_exception();
    }
    showImage(std::move(image));
    return nullptr;
}

void PreviewViewController::showImage(QImage image) {
    // The size is read before the image is moved away below.
    m_preferredContentSize = image.size();
    m_magnification = 1;
    m_ui.imageView->setImage(std::move(image));
    // Clearing the flag lets the new image be fitted. If the controller is hidden, the fit waits
    // for a show or resize event.
    m_didZoomToFit = false;
    zoomToFitIfNeeded();
}

void PreviewViewController::setMagnification(double magnification) {
    // NaN would pass through std::clamp unchanged, so it is turned away here.
    if (!std::isfinite(magnification)) {
        return;
    }
    m_magnification = std::clamp(magnification, minimumMagnification, maximumMagnification);
    m_ui.imageView->setMagnification(m_magnification);
}

void PreviewViewController::zoomToFitIfNeeded() {
    if (m_didZoomToFit) {
        return;
    }
    const QSize visible = viewport()->size();
    // Before the widget is shown its viewport has no final size, and fitting to it would use up
    // the single fit.
    if (visible.isEmpty() || !isVisible()) {
        return;
    }
    const QImage& image = m_ui.imageView->image();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return;
    }
    // Set before the magnification changes, because resizing the view can toggle scroll bars and
    // bring on another resize event, which would call this again.
    m_didZoomToFit = true;
    // The smaller ratio fits both sides: 900 by 600 in 600 by 600 gives 0.67. A small preview is
    // enlarged, up to the maximum magnification.
    setMagnification(std::min(double(visible.width()) / image.width(), double(visible.height()) / image.height()));
}

QSize PreviewViewController::sizeHint() const {
    if (m_preferredContentSize.isEmpty()) {
        return {640, 480};
    }
    // The preview's own size, within most of the screen.
    QSize bound(1024, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        bound = screen->availableSize() * 0.8;
    }
    const QSize frame(2 * frameWidth(), 2 * frameWidth());
    // The minimum is applied last, so a 60 by 40 preview still gets 200 by 150.
    return (m_preferredContentSize + frame).boundedTo(bound).expandedTo({200, 150});
}

void PreviewViewController::resizeEvent(QResizeEvent* event) {
    // The base class goes first so that the viewport is laid out before it is measured.
    QScrollArea::resizeEvent(event);
    zoomToFitIfNeeded();
}

void PreviewViewController::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    zoomToFitIfNeeded();
}

PreviewWindowResult openPreviewWindow(const std::filesystem::path& file, QWidget* parent) {
    auto* window = new PreviewViewController(parent);
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromStdString(file.filename().string()));
    // Loaded before the window is shown, so a failure shows no window at all and it can be deleted
    // directly. On success the window deletes itself when closed, and the returned pointer is
    // valid only until then.
    if (auto error = window->loadPreviewOfFile(file)) {
        delete window;
        return {nullptr, describeError(error), error};
    }
    window->resize(window->sizeHint());
    window->show();
    return {window, std::nullopt, nullptr};
}

QImage qImageOf(const PreviewImage& image) {
    const QImage view(image.rgba.data(), int(image.width), int(image.height), int(image.width) * 4,
                      QImage::Format_RGBA8888);
    // `view` only borrows the vector's pixels; the deep copy lets the result outlive `image`,
    // which may be a temporary.
    return view.copy();
}

} // namespace glimmora
