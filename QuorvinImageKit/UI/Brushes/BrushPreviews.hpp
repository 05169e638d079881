// The two brush previews of the brush panels, pickers and dialogs.
//
// - BrushTipPreviewView: one dab of the brush's tip at full hardness, as large as the view
//   allows, centred. Only the tip and, when the brush sets its colour from its preset, its
//   colour show: size, hardness, roundness and angle do not. A one-channel tip is black, or
//   white on a dark appearance or an emphasized (selected row) background; a colour tip is
//   drawn with white, so that it shows its own colours. Varying tips preview in single
//   mode, so the picture is the same at every redraw.
// - BrushStrokePreviewView: a sample stroke, one sine wave left to right with the pressure
//   swelling and falling, painted by a real BrushStroke as thick as half the drawing area
//   is high. The brush is normalised first (size 24; white unless it sets its colour from
//   its preset), so a size change, or a colour change of a brush that does not set its
//   colour, never re-renders the sample; the stroke is kept between paints and made anew
//   only when the drawing area changes size. With a background view the stroke is drawn
//   over that view's area.
//
// Main thread, as every widget.
#pragma once

#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/Brushes/BrushStroke.hpp"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace qik::ui {

enum class BackgroundStyle { normal, emphasized };

// floor(min(width, height)): the dab's size in a view of these bounds.
[[nodiscard]] int tipPreviewDabSize(QSizeF bounds);

class BrushTipPreviewView final : public QWidget {
public:
    explicit BrushTipPreviewView(QWidget* parent = nullptr);

    [[nodiscard]] const Brush& brush() const { return m_brush; }
    // A brush equal to the shown one changes nothing.
    void setBrush(const Brush& brush);
    [[nodiscard]] BackgroundStyle backgroundStyle() const { return m_backgroundStyle; }
    void setBackgroundStyle(BackgroundStyle style);
    [[nodiscard]] const AnyBrushTip& previewBrushTip() const { return m_previewBrushTip; }

    // The colour the tip is drawn with, and the picture a paint draws (the view's size).
    [[nodiscard]] ci::Color tipColor() const;
    [[nodiscard]] QImage picture() const;
    // How often the view asked to be drawn again.
    [[nodiscard]] int redrawRequests() const { return m_redrawRequests; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();

    BackgroundStyle m_backgroundStyle = BackgroundStyle::normal;
    Brush m_brush;
    AnyBrushTip m_previewBrushTip;
    int m_redrawRequests = 0;
};

class BrushStrokePreviewView final : public QWidget {
public:
    explicit BrushStrokePreviewView(QWidget* parent = nullptr);
    ~BrushStrokePreviewView() override;

    [[nodiscard]] const Brush& brush() const { return m_brush; }
    void setBrush(const Brush& brush);
    [[nodiscard]] const Brush& previewBrush() const { return m_previewBrush; }
    [[nodiscard]] BackgroundStyle backgroundStyle() const { return m_backgroundStyle; }
    void setBackgroundStyle(BackgroundStyle style);
    // The view behind the preview whose area the stroke covers; held weakly.
    void setBackgroundView(QWidget* view) { m_backgroundView = view; }

    // How often the sample was painted anew, and the stroke object kept for the paints.
    [[nodiscard]] int sampleRenders() const { return m_sampleRenders; }
    [[nodiscard]] const BrushStroke* previewBrushStroke() const { return m_previewBrushStroke.get(); }
    // The picture the next paint draws into the drawing area (rendering the sample first
    // when it is due).
    [[nodiscard]] QImage picture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setPreviewBrush(Brush brush);
    void needsRedraw();
    [[nodiscard]] QRect targetRect() const;
    [[nodiscard]] bool isInverted() const;
    [[nodiscard]] ci::Image renderSample(const QRectF& area);

    QPointer<QWidget> m_backgroundView;
    BackgroundStyle m_backgroundStyle = BackgroundStyle::normal;
    bool m_needsPreviewBrushStrokeRedraw = true;
    Brush m_brush;
    Brush m_previewBrush;
    std::unique_ptr<BrushStroke> m_previewBrushStroke;
    int m_sampleRenders = 0;
};

} // namespace qik::ui
