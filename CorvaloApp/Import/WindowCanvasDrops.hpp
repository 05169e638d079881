// What a document window's canvas drops go through: files read as layers by the image-file
// importer, inserted into the window's selected page, errors shown on the window. The window
// cannot reach the importer itself (it sits below it), so the delegate installs this as the
// window's maker of canvas drop delegates at start-up. Main thread.
#pragma once

#include <memory>

namespace corvalo {

class CanvasDropDelegate;
class ImageDocumentWindowController;

[[nodiscard]] std::shared_ptr<CanvasDropDelegate> makeCanvasDropDelegate(ImageDocumentWindowController& window);

} // namespace corvalo
