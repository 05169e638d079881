#include "QuorvinImageKit/UI/Adjustments/ThresholdViewController.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <QVBoxLayout>

namespace qik::ui {

ThresholdViewController::ThresholdViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : FilterViewController(filter, std::move(nibName)) {
    if (!filter) {
        return;
    }
    std::weak_ptr<int> alive = m_paneAlive;
    // Posted by the thread that applies the filter: the histogram is made on the main queue.
    m_inputObservation = fnd::NotificationCenter::defaultCenter().addObserver(
        Filter::lastInputImageDidChangeNotification, filter.get(), [this, alive](const fnd::Notification&) {
            dispatch::mainQueue()->async([this, alive] {
                if (alive.lock()) {
                    updateHistogram();
                }
            });
        });
}

ThresholdViewController::~ThresholdViewController() {
    if (m_inputObservation.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_inputObservation);
    }
}

QWidget* ThresholdViewController::loadView() {
    QWidget* controls = FilterViewController::loadView();
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    m_histogramView = new HistogramView(view);
    m_histogramView->setObjectName("histogramView");
    m_histogramView->setDisplayType(HistogramDisplayType::luminosity);
    m_histogramView->setHistogram(m_histogram);
    column->addWidget(m_histogramView);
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
        m_source = f->lastInputImage();
        m_sourceSize = size;
        try {
            histogram = qic::areaHistogram(*f->lastInputImage(),
                                           {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
        } catch (const std::exception&) {
            histogram.reset();
        }
    }
    if (!page || !f->lastInputImage()) {
        m_source.reset();
    }
    if (histogram == m_histogram) {
        return;
    }
    m_histogram = std::move(histogram);
    if (m_histogramView) {
        m_histogramView->setHistogram(m_histogram);
    }
    if (m_display) {
        m_display(m_histogram);
    }
}

} // namespace qik::ui
