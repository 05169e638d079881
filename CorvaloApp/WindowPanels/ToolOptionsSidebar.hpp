// The tool options sidebar: the active tool group's options panel in a scroll area, a
// footer bar with the panel's footer view, and an optional histogram of the focused item
// over the selected page. The scroll area keeps clear of what the window lays over it
// (contentInsets) and of the footer and histogram; the separator above the footer shows
// only while content lies behind it. The histogram is computed off the main thread 30 ms
// after the last of a burst of updates, from the state of that last update; a superseded
// computation never publishes. Main thread.
#pragma once

#include "QuorvinImageCore/CoreFilters/Histogram.hpp"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QScrollArea;

namespace qic {
class ImageProvider;
}
namespace qik {
class Page;
}
namespace qtk::ui {
class ViewSwitcher;
}

namespace corvalo {

// Draws a histogram's red, green and blue levels, or nothing.
class HistogramView final : public QWidget {
public:
    explicit HistogramView(QWidget* parent = nullptr);
    [[nodiscard]] const std::optional<qic::Histogram>& histogram() const { return m_histogram; }
    void setHistogram(std::optional<qic::Histogram> histogram);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<qic::Histogram> m_histogram;
};

// What the sidebar asks of its window.
class ToolSidebarHost {
public:
    virtual ~ToolSidebarHost() = default;
    [[nodiscard]] virtual std::shared_ptr<qik::Page> selectedPage() const = 0;
    // The page itself, or one of its layer canvases or masks.
    [[nodiscard]] virtual std::shared_ptr<qic::ImageProvider> focusedItem() const = 0;
    // The sidebar's restorable state changed.
    virtual void invalidateRestorableState() {}
};

class ToolOptionsSidebarController final : public QObject {
public:
    static constexpr int histogramDelay = 30;
    static constexpr int histogramPanelHeight = 110;
    inline static const QString showHistogramKey = QStringLiteral("Show Histogram");

    explicit ToolOptionsSidebarController(ToolSidebarHost* host);
    ~ToolOptionsSidebarController() override;

    // The sidebar; deleted with the controller unless something else owns it by then.
    [[nodiscard]] QWidget* view() const { return m_view; }

    // A group's options panel and its footer view (none hides the footer bar).
    void showToolGroupPanel(QWidget* panel, QWidget* footerView);

    // Room for what the window lays over the sidebar (top, left, bottom, right).
    [[nodiscard]] const QMargins& contentInsets() const { return m_contentInsets; }
    void setContentInsets(const QMargins& insets);
    // The scroll area's insets: contentInsets with the footer and histogram below.
    [[nodiscard]] QMargins scrollViewInsets() const;

    [[nodiscard]] bool isShowingHistogram() const { return m_isShowingHistogram; }
    void showHistogramPanel();
    void hideHistogramPanel();
    // Starts the histogram of the focused item over the page, or clears it.
    void updateHistogram();

    [[nodiscard]] QVariantMap encodeRestorableState() const;
    // A missing key, or one of another type, leaves the flag as it is.
    void restoreState(const QVariantMap& state);

    struct Ui {
        QScrollArea* scrollView = nullptr;
        qtk::ui::ViewSwitcher* viewSwitcher = nullptr;
        QFrame* footerSeparatorLine = nullptr;
        QWidget* footerBar = nullptr;
        qtk::ui::ViewSwitcher* footerViewSwitcher = nullptr;
        QWidget* histogramPanel = nullptr;
        HistogramView* histogramView = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    // How many histograms were computed, for the tests of the debounce.
    [[nodiscard]] int histogramComputations() const { return m_computations->load(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewWillAppear();
    void layOut();
    void updateScrollViewInsets();
    void updateFooterSeparator();
    void startHistogram();

    ToolSidebarHost* m_host;
    QPointer<QWidget> m_view;
    Ui m_ui;
    QMargins m_contentInsets;
    bool m_isShowingHistogram = false;
    // The pending computation: the image and page rectangle taken at the update.
    QTimer m_histogramTimer;
    std::function<std::optional<qic::Histogram>()> m_pendingHistogram;
    // Each start takes the next generation; only the latest one publishes.
    std::shared_ptr<std::uint64_t> m_generation = std::make_shared<std::uint64_t>(0);
    std::shared_ptr<std::atomic<int>> m_computations = std::make_shared<std::atomic<int>>(0);
};

} // namespace corvalo
