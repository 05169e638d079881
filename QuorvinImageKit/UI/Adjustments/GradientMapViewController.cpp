/*
 * Feeds the filter's gradient to an editor and the histogram of its last input to a view, and
 * writes the editor's changes back. update() carries bit depth, colour space and gradient from the
 * filter to the editor, while colorGradientEditorDidChange() goes the other way and drops a
 * gradient equal to the filter's. Without a filter, a page or a loaded view, update() leaves the
 * controls alone.
 */
#include "QuorvinImageKit/UI/Adjustments/GradientMapViewController.hpp"

#include "QuorvinImageCore/CoreFilters/Histogram.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QVBoxLayout>

namespace qik::ui {

GradientMapViewController::GradientMapViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {
    // A pane may be built without a filter; it then watches no input image, and
    // gradientMapFilter() returns null.
    if (!filter) {
        return;
    }
    observeLastInputImage();
}

std::shared_ptr<GradientMapFilter> GradientMapViewController::gradientMapFilter() const {
    auto f = std::dynamic_pointer_cast<GradientMapFilter>(filter());
    // No filter at all passes through as null for the callers to test. A filter of another type is
    // a programming error and ends in the fatal call.
    if (!f && filter()) {
        QTK_FATAL("Internal inconsistency: the Gradient Map pane edits another kind of filter.");
    }
    return f;
}

QWidget* GradientMapViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    m_ui.histogramView = new HistogramView;
    m_ui.histogramView->setHistogram(std::nullopt);
    m_ui.histogramView->setMinimumHeight(80);
    layout->addWidget(m_ui.histogramView);
    m_ui.gradientEditor = new ColorGradientEditor;
    layout->addWidget(m_ui.gradientEditor);
    layout->addStretch();
    return view;
}

void GradientMapViewController::update() {
    const auto f = gradientMapFilter();
    const auto page = f ? f->page() : nullptr;
    if (!page || !isViewLoaded()) {
        return;
    }
    // The delegate comes after the gradient, so that showing it is not taken for an edit.
    m_ui.gradientEditor->setBitDepth(page->bitDepth());
    m_ui.gradientEditor->setColorSpace(page->colorSpace());
    m_ui.gradientEditor->setGradient(f->gradient());
    m_ui.gradientEditor->setDelegate(this);
    updateHistogram();
}

void GradientMapViewController::updateHistogram() {
    if (!isViewLoaded()) {
        return;
    }
    const auto f = gradientMapFilter();
    const auto page = f ? f->page() : nullptr;
    // Stays empty without a page or an input image, or when the computation throws. The view is
    // set in those cases too, so an old histogram does not linger.
    std::optional<qic::Histogram> histogram;
    if (page && f->lastInputImage()) {
        const qic::IntegralSize size = page->size();
        try {
            histogram = qic::areaHistogram(*f->lastInputImage(),
                                           {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
        } catch (const std::exception&) {
            histogram.reset();
        }
    }
    m_ui.histogramView->setHistogram(std::move(histogram));
}

void GradientMapViewController::colorGradientEditorDidChange(ColorGradientEditor& editor) {
    // The editor also tells of the gradient this pane showed it: that is no edit.
    if (const auto f = gradientMapFilter(); f && !(f->gradient() == editor.gradient())) {
        f->setGradient(editor.gradient());
    }
}

} // namespace qik::ui
