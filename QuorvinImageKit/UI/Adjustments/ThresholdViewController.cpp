/*
 * Puts a histogram view above the controls the base class builds and keeps it showing the
 * histogram of the filter's last input image. Both update() and lastInputImageDidChange() lead to
 * updateHistogram(), which counts again only for another image or page size and passes a changed
 * result to the view and the display function. The result is stored in m_histogram, so a view or
 * display that arrives later is given it at once.
 */
#include "QuorvinImageKit/UI/Adjustments/ThresholdViewController.hpp"

#include <QVBoxLayout>

namespace qik::ui {

ThresholdViewController::ThresholdViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {
    if (!filter) {
        return;
    }
    observeLastInputImage();
}

QWidget* ThresholdViewController::loadView() {
    QWidget* controls = FilterViewController::loadView();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    m_ui.histogramView = new HistogramView(view);
    m_ui.histogramView->setObjectName("histogramView");
    m_ui.histogramView->setDisplayType(HistogramDisplayType::luminosity);
    m_ui.histogramView->setHistogram(m_histogram);
    column->addWidget(m_ui.histogramView);
    controls->setParent(view);
    column->addWidget(controls);
    return view;
}

void ThresholdViewController::update() {
    FilterViewController::update();
    updateHistogram();
}

void ThresholdViewController::setHistogramDisplay(HistogramDisplay display) {
    m_display = std::move(display);
    if (m_display) {
        m_display(m_histogram);
    }
}

void ThresholdViewController::updateHistogram() {
    std::optional<qic::Histogram> histogram;
    const auto f = filter();
    const auto page = f ? f->page() : nullptr;
    if (page && f->lastInputImage()) {
        const qic::IntegralSize size = page->size();
        if (m_source && *m_source == *f->lastInputImage() && m_sourceSize == size) {
            return;
        }
        // Noted before the attempt, so an image whose histogram throws is not tried again at every
        // refresh, but only once the image or the page size differs.
        m_source = f->lastInputImage();
        m_sourceSize = size;
        try {
            histogram = qic::areaHistogram(*f->lastInputImage(),
                                           {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
        } catch (const std::exception&) {
            histogram.reset();
        }
    }
    // The histogram is emptied in this case too, so the source must be forgotten; otherwise the
    // same image coming back would match it and return early with no histogram.
    if (!page || !f->lastInputImage()) {
        m_source.reset();
    }
    if (histogram == m_histogram) {
        return;
    }
    m_histogram = std::move(histogram);
    if (m_ui.histogramView) {
        m_ui.histogramView->setHistogram(m_histogram);
    }
    if (m_display) {
        m_display(m_histogram);
    }
}

} // namespace qik::ui
