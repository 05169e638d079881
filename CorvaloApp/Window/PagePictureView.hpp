// PagePictureView: shows a page's picture, fitted into the view (never enlarged) and
// centred on the window background. It draws only the picture it was given; it never reads
// the model. Main thread.
#pragma once

#include <QImage>
#include <QWidget>

namespace corvalo {

class PagePictureView final : public QWidget {
public:
    explicit PagePictureView(QWidget* parent = nullptr);

    [[nodiscard]] const QImage& picture() const { return m_picture; }
    void setPicture(QImage picture);
    // Where the picture is drawn in the view.
    [[nodiscard]] QRectF pictureRect() const;
    [[nodiscard]] QSize sizeHint() const override { return {640, 480}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

} // namespace corvalo
