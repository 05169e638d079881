// ViewOptionsBarController: the thin bar below the canvas. It shows and edits the canvas's
// zoom (a logarithmic slider, value = ln(zoom) / ln 64, a number field and zoom buttons),
// shows the pointer's page position and the colour under it, switches the pixel grid and
// how the selection is shown, reflects the "Snap" preference while it is shown, and shows
// the selected page's size, resolution, bit depth and colour space.
//
// The canvas keeps the controller as its auxiliary information host and pushes its reports
// into it; the window fills the page facts. The snap button runs the action the window
// gives it; the histogram button only shows state. Main thread.
#pragma once

#include "CorvaloApp/Canvas/ImageViewAuxiliaryInfoHost.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;
class QWidget;

namespace fnd {
class UserDefaults;
}
namespace qik::ui {
class ColorInspector;
}

namespace corvalo {

class ColorSpaceIndicator;

class ViewOptionsBarController final : public QObject, public ImageViewAuxiliaryInfoHost {
public:
    // The zoom buttons' tags.
    enum ZoomTag { zoomInTag = 0, zoomOutTag = 1, zoomToFitTag = 2 };

    // Defaults: where "Snap" is read; the standard ones when none.
    explicit ViewOptionsBarController(CanvasView* imageView, fnd::UserDefaults* defaults = nullptr);
    ~ViewOptionsBarController() override;

    // The bar; deleted with the controller unless something else owns it by then.
    [[nodiscard]] QWidget* view() const { return m_view; }

    // The controls, for the window's connections and for tests.
    struct Ui {
        QSlider* zoomSlider = nullptr;
        QLineEdit* zoomTextField = nullptr;
        QLabel* xInspector = nullptr;
        QLabel* yInspector = nullptr;
        qik::ui::ColorInspector* colorInspector = nullptr;
        QToolButton* showPixelGridControl = nullptr;
        QButtonGroup* selectionDisplayTypeControl = nullptr;
        QToolButton* snapButton = nullptr;
        QLabel* pageSizeLabel = nullptr;
        QLabel* pageResolutionLabel = nullptr;
        ColorSpaceIndicator* colorSpaceIndicator = nullptr;
        QLabel* colorSpaceLabel = nullptr;
        QLabel* bitDepthLabel = nullptr;
        QToolButton* toggleHistogramButton = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }

    // Actions of the controls.
    void updateZoomFactorFromSlider();
    void updateZoomFactorFromField();
    void zoomWithTag(int tag);
    void togglePixelGrid();
    void setSelectionDisplayType(int segment);
    // What a click of the snap button runs; the button then shows the "Snap" preference again,
    // so it never shows a state the preference does not have.
    void setSnapAction(std::function<void()> action) { m_snapAction = std::move(action); }

    // Page facts; none clears the label.
    void setPageSize(std::optional<std::pair<double, double>> size);
    void setResolution(std::optional<double> dotsPerInch);
    void setBitDepth(std::optional<int> bitsPerChannel);

    // ImageViewAuxiliaryInfoHost
    [[nodiscard]] CanvasView* imageView() const override { return m_imageView; }
    void setImageView(CanvasView* view) override;
    void showZoomFactor(double zoomFactor) override;
    void showMousePosition(std::optional<PagePosition> position) override;
    void showColor(std::optional<qic::PixelRGBA32> color) override;
    void showPixelGridState(bool showing) override;
    void showSelectionDisplayType(SelectionDisplayType type) override;

    // The slider's value on its logarithmic scale (−1 … 1).
    [[nodiscard]] double zoomSliderValue() const;
    void setZoomSliderValue(double value);
    [[nodiscard]] QAbstractButton* zoomButton(int tag) const;
    [[nodiscard]] bool observesUserPreferences() const { return m_observesUserPreferences; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildView();
    // Hides the controls the bar's width has no room for, the page facts first, and shows
    // again those it has room for: a narrow canvas lays no control over another.
    void fitControlsToWidth();
    void viewWillAppear();
    void viewDidDisappear();
    void snapDidChange();

    QPointer<CanvasView> m_imageView;
    fnd::UserDefaults& m_defaults;
    QPointer<QWidget> m_view;
    Ui m_ui;
    QButtonGroup* m_zoomButtons = nullptr;
    std::function<void()> m_snapAction;
    fnd::ObserverToken m_snapObservation;
    bool m_observesUserPreferences = false;
    // The controls fitControlsToWidth may hide, the first given up first, and those it hid.
    std::vector<QWidget*> m_controlsToGiveUp;
    std::vector<QWidget*> m_controlsGivenUp;
    bool m_isFittingControls = false;
};

// The texts of the page facts: "4,000 × 3,000 px" (truncated, in the locale's digits),
// "300.13 dpi" (at most two fraction digits, halves rounded up), "16 Bits".
[[nodiscard]] QString pageSizeText(double width, double height);
[[nodiscard]] QString resolutionText(double dotsPerInch);
// The zoom factor as the zoom field shows it: a percentage in the locale's digits, whole from
// 10 % up and to a tenth below ("195 %", "1.6 %").
[[nodiscard]] QString zoomPercentText(double zoomFactor);
// The zoom factor of what the user typed in the zoom field: a percentage, with or without its
// sign; none for text that is no positive number.
[[nodiscard]] std::optional<double> zoomFactorOfPercentText(QString text);
[[nodiscard]] QString bitDepthText(int bitsPerChannel);

} // namespace corvalo
