// ImagePrintingView: prints a document one page per sheet, each page's picture fitted
// whole into the printable area and centred. It holds its own copy of the pages, taken when
// printing starts, so edits made meanwhile do not reach the printout. Main thread.
#pragma once

#include <QImage>
#include <QMarginsF>
#include <QRectF>

#include <memory>
#include <string>
#include <utility>

class QPageLayout;
class QPrinter;

namespace qik {
class PageContainer;
}

namespace corvalo {

// Symmetric margins, in points: each side as large as the larger unprintable edge of the
// paper (W, H the full paper, B the imageable bounds within the printer's minimum margins).
[[nodiscard]] QMarginsF printMargins(const QPageLayout& layout);

class ImagePrintingView {
public:
    ImagePrintingView(std::shared_ptr<qik::PageContainer> pageContainer, std::string title);

    [[nodiscard]] const std::string& printJobTitle() const { return m_title; }
    // First page and count.
    [[nodiscard]] std::pair<int, int> knowsPageRange() const;
    // Page n (from 1): its picture becomes the view's image and the bounds are returned;
    // an empty rectangle beyond the last page.
    [[nodiscard]] QRectF rectForPage(int pageNumber);
    [[nodiscard]] const QImage& image() const { return m_image; }
    void setBounds(QRectF bounds) { m_bounds = bounds; }

    // Sets the margins and the job title and prints every page.
    void print(QPrinter& printer);

private:
    std::shared_ptr<qik::PageContainer> m_pageContainer;
    std::string m_title;
    QImage m_image;
    QRectF m_bounds;
};

} // namespace corvalo
