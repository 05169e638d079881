/*
 * Turns a page, or its selected part, into a bitmap pattern and lets the user name it before it
 * joins the custom patterns. definePattern() renders the pattern first and opens the dialog only
 * if there is something to show. The dialog and its preview share that one pattern object, and it
 * reaches the pattern manager only when the dialog is accepted.
 */
#include "QuorvinImageKit/UI/Patterns/DefinePatternDialog.hpp"

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"
#include "QuorvinImageKit/UI/Patterns/PatternDrops.hpp"

#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace qik::ui {

namespace {

// The pattern tiled over the preview, one tile fitting at most.
class DefinePatternPreview final : public QWidget {
public:
    DefinePatternPreview(std::shared_ptr<const Pattern> pattern, QWidget* parent)
        : QWidget(parent), m_pattern(std::move(pattern)) {
        setMinimumSize(128, 128);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The pattern is dereferenced unchecked, so the dialog must be created with one;
        // definePattern() sees to that.
        drawTiledPattern(painter, *m_pattern, rect());
    }

private:
    std::shared_ptr<const Pattern> m_pattern;
};

} // namespace

std::shared_ptr<BitmapPattern> patternFromPage(const Page& page) {
    const auto size = page.size();
    const cg::Rect pageRect{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    // The picture the page shows, made now: its cache may not have rendered yet.
    qic::RenderContext context = qic::RenderContext::defaultContext();
    context.background = qic::Image::image(page.backgroundImage());
    ci::Image image = qic::bySettingExtent(page.rootLayer()->outputImage(context).ciImage(), pageRect);
    // An empty selection counts as none, and the whole page becomes the pattern.
    if (const auto& selection = page.selectionMask(); selection && !selection->isEmpty()) {
        image = qic::maskedByRedMask(image, selection->canvas()->maskImage());
    }
    // Read after the masking, so that the buffer is made for the final picture. An empty or
    // infinite extent has no usable pixel size, hence the null result.
    const cg::Rect extent = image.extent();
    if (extent.isEmpty() || extent.isInfinite()) {
        return nullptr;
    }
    return std::make_shared<BitmapPattern>(
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, page.bitDepth(), image, extent, ""));
}

DefinePatternDialog::DefinePatternDialog(std::shared_ptr<BitmapPattern> pattern, QWidget* parent)
    : QDialog(parent), m_pattern(std::move(pattern)) {
    setWindowTitle(tr("Define Pattern"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    // Uses the member, since the parameter was moved from in the initialiser list and is null by
    // now.
    auto* preview = new DefinePatternPreview(m_pattern, this);
    layout->addWidget(preview, 0, Qt::AlignHCenter);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName("patternNameField");
    form->addRow(tr("Name:"), m_name);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void DefinePatternDialog::done(int result) {
    // accept() and reject() both end up in done(), so this one place sees either result. The name
    // is set before the pattern is handed over, and cancelling registers nothing.
    if (result == QDialog::Accepted) {
        m_pattern->setLocalizedName(m_name->text().toStdString());
        PatternManager::shared().addCustomPattern(m_pattern);
    }
    QDialog::done(result);
}

DefinePatternDialog* definePattern(QWidget* window, const Page& page) {
    auto pattern = patternFromPage(page);
    if (!pattern) {
        return nullptr;
    }
    auto* dialog = new DefinePatternDialog(std::move(pattern), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, while the dialog is still showing. It deletes itself on closing, so
    // the returned pointer must not be used after that.
    dialog->open();
    return dialog;
}

} // namespace qik::ui
