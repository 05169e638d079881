#include "QuorvinImageKit/PSD/PatternFileImport.hpp"

#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"

namespace qik {

namespace {

[[noreturn]] void patternFileCorrupt() { throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile); }

using RegistrationOff = fnd::UndoRegistrationOff;

// The page's content: one fill layer showing the pattern. Undo registration is off.
void fillPatternPage(Page& page, const std::shared_ptr<BitmapPattern>& pattern) {
    page.setLossilyImported(true);
    page.setBitDepth(pattern->bitmap()->bitDepth());
    page.setSize(pattern->size());
    page.setTitle(pattern->localizedName());
    auto canvas = FillCanvas::make();
    canvas->fillGenerator()->setContentType(FillGenerator::ContentType::pattern);
    canvas->fillGenerator()->setPattern(pattern);
    auto layer = ContentLayer::make();
    layer->setContentCanvas(canvas);
    page.rootLayer()->addLayer(layer, page.rootLayer()->layerCount());
}

} // namespace

void readPatternFile(std::span<const std::uint8_t> data,
                     const std::function<void(const std::shared_ptr<Page>&)>& addPage) {
    qio::PSDScanner scanner(data);
    if (scanner.scanFourCharCode() != qio::PSDFourCharCode::literal("8BPT") || scanner.scanInt16() != 1) {
        patternFileCorrupt();
    }
    const std::int64_t count = scanner.scanInt32();
    if (count < 0) {
        patternFileCorrupt();
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const auto pattern = readPatternRecord(scanner, kMaximumDocumentPatternTileBytes);
        // Record tiles fit a page's sides; their depth may not.
        if (!Page::isSupportingBitDepth(pattern->bitmap()->bitDepth())) {
            throw ImageKitError(ImageKitErrorKind::unsupportedColorDepth);
        }
        const auto page = Page::make();
        // The page's set-up reaches its cache as one job, not a worker's wake-up a step.
        const qic::AsyncImageCacheNode::SubmissionBatch batch(page->outputImageCache());
        const RegistrationOff off(page->undoManager());
        fillPatternPage(*page, pattern);
        addPage(page);
    }
}

void readPatternFile(PageContainer& container, std::span<const std::uint8_t> data) {
    const RegistrationOff off(container.undoManager());
    readPatternFile(data, [&](const std::shared_ptr<Page>& page) { container.addPage(page, container.count()); });
}

} // namespace qik
