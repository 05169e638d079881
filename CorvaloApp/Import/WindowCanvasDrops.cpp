/*
 * Lets a window's canvas take dropped files by forwarding each delegate call to the import
 * functions, with the window supplying the selected page, the layer panel and the error display.
 * The type checks use the same list as ImageFileDropView, so both accept the same files.
 */
#include "CorvaloApp/Import/WindowCanvasDrops.hpp"

#include "CorvaloApp/Canvas/CanvasDropTarget.hpp"
#include "CorvaloApp/Import/ImageFileDropView.hpp"
#include "CorvaloApp/Import/ImageFileLayers.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/imageio/ContentType.hpp"

#include <algorithm>

namespace corvalo {

namespace {

// The window outlives its canvas, and the canvas holds this delegate only weakly.
class WindowCanvasDrops final : public CanvasDropDelegate {
public:
    explicit WindowCanvasDrops(ImageDocumentWindowController& window) : m_window(window) {}

    [[nodiscard]] bool isReadableType(std::string_view type) const override {
        return std::ranges::any_of(documentReadableTypes(),
                                   [&](const std::string& readable) { return imageio::conforms(type, readable); });
    }
    [[nodiscard]] bool isReadableFile(const std::filesystem::path& file) const override {
        return isReadableDocumentFile(file);
    }
    [[nodiscard]] std::shared_ptr<qik::ImageLayer> makeGroupLayer(const std::filesystem::path& file) override {
        // The namespace must be spelled out: the bare name would find this method and call itself
        // without end.
        return corvalo::makeGroupLayer(file);
    }
    void insertGroupLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers, qik::GroupLayer& group,
                           std::int64_t index) override {
        corvalo::insertGroupLayers(m_window, layers, group, index);
    }
    [[nodiscard]] std::optional<std::filesystem::path> promiseFolder() const override {
        return dropDestinationFolder();
    }
    void presentError(std::exception_ptr error) override { m_window.presentError(std::move(error)); }

private:
    ImageDocumentWindowController& m_window;
};

} // namespace

// The canvas does not keep the delegate alive, so the caller must hold the returned pointer for as
// long as drops should work.
std::shared_ptr<CanvasDropDelegate> makeCanvasDropDelegate(ImageDocumentWindowController& window) {
    return std::make_shared<WindowCanvasDrops>(window);
}

} // namespace corvalo
