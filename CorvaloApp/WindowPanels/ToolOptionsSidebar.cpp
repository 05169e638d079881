/*
 * Stacks a scrolling tool panel, an optional footer and an optional histogram in one view, and
 * computes the histogram off the main thread. Geometry is set by hand: layOut places the bars from
 * the bottom up, gives the scroll area matching margins and then decides on the separator, so code
 * that shows or hides a bar calls it afterwards. A histogram request starts in updateHistogram,
 * which captures the input and starts a delay; startHistogram then hands the work to a global
 * queue, and the result returns on the main queue. The shared m_generation counter decides whether
 * that result may still be shown.
 */
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"

#include "QuorvinToolKit/UI/Views/ViewSwitcher.hpp"

#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Controls/HistogramDrawing.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace corvalo {

namespace {

// Its viewport keeps clear of what lies over the area's edges.
class InsetScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // setViewportMargins is protected in Qt, which is the reason for this subclass.
    void setInsets(const QMargins& insets) { setViewportMargins(insets); }
};

} // namespace

// Histogram view

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {}

void HistogramView::setHistogram(std::optional<qic::Histogram> histogram) {
    m_histogram = std::move(histogram);
    update();
}

void HistogramView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qik::ui::drawHistogram(painter, *this, m_histogram, qik::ui::HistogramDisplayType::rgb, QRectF(rect()));
}

// Sidebar

ToolOptionsSidebarController::ToolOptionsSidebarController(ToolSidebarHost* host) : m_host(host) {
    // Created without a parent. Until a window adopts it the controller owns it, and the
    // destructor deletes it only if it still has no parent.
    auto* view = new QWidget;
    m_view = view;
    view->setObjectName(QStringLiteral("ToolSidebar"));
    m_ui.scrollView = new InsetScrollArea(view);
    m_ui.scrollView->setWidgetResizable(true);
    m_ui.scrollView->setFrameShape(QFrame::NoFrame);
    m_ui.viewSwitcher = new qtk::ui::ViewSwitcher;
    m_ui.scrollView->setWidget(m_ui.viewSwitcher);
    // Created after the scroll area, and so stacked above it: siblings made later lie on top.
    m_ui.footerSeparatorLine = new QFrame(view);
    m_ui.footerSeparatorLine->setFrameShape(QFrame::HLine);
    m_ui.footerSeparatorLine->setFrameShadow(QFrame::Plain);
    m_ui.footerBar = new QWidget(view);
    m_ui.footerBar->setAutoFillBackground(true);
    m_ui.footerViewSwitcher = new qtk::ui::ViewSwitcher(m_ui.footerBar);
    m_ui.histogramPanel = new QWidget(view);
    m_ui.histogramPanel->setAutoFillBackground(true);
    m_ui.histogramView = new HistogramView(m_ui.histogramPanel);
    m_ui.footerBar->hide();
    m_ui.footerSeparatorLine->hide();
    m_ui.histogramPanel->hide();
    view->installEventFilter(this);
    m_ui.scrollView->verticalScrollBar()->installEventFilter(this);
    m_ui.viewSwitcher->installEventFilter(this);
    QObject::connect(m_ui.scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                     [this] { updateFooterSeparator(); });
    m_histogramTimer.setSingleShot(true);
    m_histogramTimer.setInterval(histogramDelay);
    QObject::connect(&m_histogramTimer, &QTimer::timeout, this, [this] { startHistogram(); });
}

ToolOptionsSidebarController::~ToolOptionsSidebarController() {
    // A computation still running finds no newer generation and publishes nothing.
    ++*m_generation;
    if (m_view) {
        // An adopted view can outlive the controller and must not send it further events.
        m_view->removeEventFilter(this);
        if (!m_view->parent()) {
            delete m_view;
        }
    }
}

// Only observes: the base call returns false, so every event still reaches its widget. A resized
// tool panel affects nothing but the separator.
bool ToolOptionsSidebarController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view) {
        if (event->type() == QEvent::Show) {
            viewWillAppear();
        } else if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            layOut();
        }
    } else if (watched == m_ui.viewSwitcher && event->type() == QEvent::Resize) {
        updateFooterSeparator();
    }
    return QObject::eventFilter(watched, event);
}

// The footer's content is set before layOut because the bar's height comes from that content's
// size hint. The separator starts hidden, and layOut shows it again if the content reaches the
// footer.
void ToolOptionsSidebarController::showToolGroupPanel(QWidget* panel, QWidget* footerView) {
    m_ui.viewSwitcher->setContentView(panel);
    if (footerView) {
        m_ui.footerViewSwitcher->setContentView(footerView);
        m_ui.footerSeparatorLine->hide();
        m_ui.footerBar->show();
    } else {
        m_ui.footerSeparatorLine->hide();
        m_ui.footerBar->hide();
        m_ui.footerViewSwitcher->setContentView(nullptr);
    }
    layOut();
}

void ToolOptionsSidebarController::setContentInsets(const QMargins& insets) {
    m_contentInsets = insets;
    layOut();
}

// Reads the heights the bars have now, so updateScrollViewInsets must place them first. isHidden
// reports an explicit hide, which keeps the sum right while the window itself is not yet shown.
QMargins ToolOptionsSidebarController::scrollViewInsets() const {
    int bottom = m_contentInsets.bottom();
    if (!m_ui.footerBar->isHidden()) {
        bottom += m_ui.footerBar->height();
    }
    if (m_isShowingHistogram) {
        bottom += m_ui.histogramPanel->height();
    }
    return {m_contentInsets.left(), m_contentInsets.top(), m_contentInsets.right(), bottom};
}

// Applies a flag that restoreState may have set without touching the panel, and clears the old
// histogram so that it does not show while a new one is computed.
void ToolOptionsSidebarController::viewWillAppear() {
    m_ui.histogramPanel->setVisible(m_isShowingHistogram);
    layOut();
    m_ui.histogramView->setHistogram(std::nullopt);
    updateHistogram();
}

// The order is fixed: the separator is judged by the footer's geometry, which the first call sets.
void ToolOptionsSidebarController::layOut() {
    updateScrollViewInsets();
    updateFooterSeparator();
}

// In a view 600 high with a bottom inset of 10, a footer of 30 and no histogram, the footer covers
// 560 to 590, the separator lies at 559 and the viewport's bottom margin is 40. A footer is at
// least 24 high, even without content.
void ToolOptionsSidebarController::updateScrollViewInsets() {
    const int width = m_view->width();
    const int height = m_view->height();
    // From the bottom up: the histogram, then the footer bar, both above the inset.
    int y = height - m_contentInsets.bottom();
    if (m_isShowingHistogram) {
        y -= histogramPanelHeight;
        m_ui.histogramPanel->setGeometry(0, y, width, histogramPanelHeight);
        m_ui.histogramView->setGeometry(m_ui.histogramPanel->rect().adjusted(8, 8, -8, -8));
    }
    if (!m_ui.footerBar->isHidden()) {
        const QWidget* footer = m_ui.footerViewSwitcher->contentView();
        const int footerHeight = std::max(footer ? footer->sizeHint().height() : 0, 24);
        y -= footerHeight;
        m_ui.footerBar->setGeometry(0, y, width, footerHeight);
        m_ui.footerViewSwitcher->setGeometry(m_ui.footerBar->rect());
    }
    m_ui.footerSeparatorLine->setGeometry(0, y - 1, width, 1);
    // The scroll area lies under everything; its viewport keeps clear of it.
    m_ui.scrollView->setGeometry(0, 0, width, height);
    static_cast<InsetScrollArea*>(m_ui.scrollView)->setInsets(scrollViewInsets());
}

void ToolOptionsSidebarController::updateFooterSeparator() {
    const QWidget* document = m_ui.scrollView->widget();
    if (m_ui.footerBar->isHidden() || !document) {
        m_ui.footerSeparatorLine->hide();
        return;
    }
    // Shown while the content reaches down to within a point of the footer's top or below.
    const int documentBottom = document->mapTo(m_view, QPoint(0, document->height())).y();
    const int footerTop = m_ui.footerBar->geometry().top();
    // With the footer's top at 500, a document bottom of 501 shows the line and 500 hides it.
    m_ui.footerSeparatorLine->setVisible(documentBottom >= footerTop + 1);
}

void ToolOptionsSidebarController::showHistogramPanel() {
    m_ui.histogramPanel->show();
    m_isShowingHistogram = true;
    if (m_host) {
        m_host->invalidateRestorableState();
    }
    layOut();
    updateHistogram();
}

void ToolOptionsSidebarController::hideHistogramPanel() {
    m_isShowingHistogram = false;
    if (m_host) {
        m_host->invalidateRestorableState();
    }
    m_ui.histogramPanel->hide();
    layOut();
}

// Each call discards the request still waiting and restarts the delay, so a burst of changes leads
// to one computation. With the panel hidden, or no page or item, the generation is raised as well,
// so that a running computation cannot fill the view just cleared.
void ToolOptionsSidebarController::updateHistogram() {
    m_histogramTimer.stop();
    m_pendingHistogram = nullptr;
    const auto page = m_host ? m_host->selectedPage() : nullptr;
    const auto item = m_host ? m_host->focusedItem() : nullptr;
    if (!m_isShowingHistogram || !page || !item) {
        ++*m_generation;
        m_ui.histogramView->setHistogram(std::nullopt);
        return;
    }
    // The recipe and the page's size of this moment, taken here on the main thread.
    const auto size = page->size();
    const cg::Rect rect{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    const ci::Image image = qic::bySettingExtent(item->outputImage(qic::RenderContext::preview()).ciImage(), rect);
    // Holds its own copies and uses neither the page nor the controller, so it can run on another
    // thread. A failure becomes an empty result, which clears the view.
    m_pendingHistogram = [image, rect]() -> std::optional<qic::Histogram> {
        try {
            return qic::areaHistogram(image, rect);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    m_histogramTimer.start();
}

// Raising the generation here makes results of earlier computations stale. The block captures no
// this; the weak counter and the guarded view pointer are both checked on the main queue, where
// the view is used.
void ToolOptionsSidebarController::startHistogram() {
    if (!m_pendingHistogram) {
        return;
    }
    const std::uint64_t generation = ++*m_generation;
    auto compute = std::exchange(m_pendingHistogram, nullptr);
    QPointer<HistogramView> view(m_ui.histogramView);
    std::weak_ptr<std::uint64_t> current = m_generation;
    auto computations = m_computations;
    dispatch::globalQueue(dispatch::QoS::userInitiated)->async([compute, generation, view, current, computations] {
        ++*computations;
        auto histogram = compute();
        dispatch::mainQueue()->async([histogram = std::move(histogram), generation, view, current]() mutable {
            const auto latest = current.lock();
            // A newer update, or a cleared one, wins over this result.
            if (!latest || *latest != generation || !view) {
                return;
            }
            view->setHistogram(std::move(histogram));
        });
    });
}

QVariantMap ToolOptionsSidebarController::encodeRestorableState() const {
    return {{showHistogramKey, m_isShowingHistogram}};
}

// A missing value or one of another type leaves the present state alone. Only the flag is set; the
// panel follows when the view is next shown.
void ToolOptionsSidebarController::restoreState(const QVariantMap& state) {
    const auto it = state.find(showHistogramKey);
    if (it == state.end() || it->typeId() != QMetaType::Bool) {
        return;
    }
    m_isShowingHistogram = it->toBool();
    if (m_host) {
        m_host->invalidateRestorableState();
    }
}

} // namespace corvalo
