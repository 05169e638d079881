// AlphaChannel: a named grey channel of a page, a thin owner around one mask canvas (the
// page's selection mask and its saved selections are channels). It gives the canvas its
// page, identifier ("<identifier>- Mask") and owner, passes the canvas's change notices on
// to its own consumers, chooses the undo manager that records its changes (its own, or the
// page's while `usesGlobalUndoManager`), and reports its own undo manager's closed groups,
// undos and redos to the document. Its canvas keeps locks of its own. Main thread; made
// with make().
#pragma once

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Layers/ImageLayerOrAlphaChannel.hpp"
#include "QuorvinImageKit/Layers/LayerPage.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include <memory>
#include <optional>
#include <string>

namespace qik {

class Page;

class AlphaChannel final : public ImageLayerOrAlphaChannel,
                           public CanvasOwner,
                           public Rotatable,
                           public Flippable,
                           public std::enable_shared_from_this<AlphaChannel> {
public:
    enum class ContentType {
        mask,
        disparityMap,
        portraitMatte,
        skinMatte,
        hairMatte,
        teethMatte,
        glassesMatte,
        skyMatte
    };

    static constexpr std::string_view canvasDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.AlphaChannel.canvasDidChangeNotification";

    [[nodiscard]] static std::shared_ptr<AlphaChannel> make();
    ~AlphaChannel() override;

    // The page holding the item, handed on as it is; layerPage() is what the item asks it.
    [[nodiscard]] std::shared_ptr<Page> page() const {
        const auto page = m_page.lock();
        return page ? page->sharedPage() : nullptr;
    }
    [[nodiscard]] std::shared_ptr<LayerPage> layerPage() const { return m_page.lock(); }
    void setPage(const std::shared_ptr<LayerPage>& page);
    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    void setIdentifier(std::string identifier) override;
    [[nodiscard]] std::vector<Identifiable*> allIdentifiables() override { return {this, m_canvas.get()}; }
    [[nodiscard]] const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    [[nodiscard]] EditingLocks locks() const { return m_locks; }
    void setLocks(EditingLocks locks);
    [[nodiscard]] ContentType contentType() const { return m_contentType; }
    void setContentType(ContentType type) { m_contentType = type; }
    [[nodiscard]] bool usesGlobalUndoManager() const { return m_usesGlobalUndoManager; }
    // True empties the channel's own undo history.
    void setUsesGlobalUndoManager(bool uses);
    [[nodiscard]] fnd::UndoManager* undoManager() const override;

    [[nodiscard]] const std::shared_ptr<PaintableMaskCanvas>& canvas() const { return m_canvas; }
    void setCanvas(std::shared_ptr<PaintableMaskCanvas> canvas);
    [[nodiscard]] qic::PixelGray32 backgroundColor() const { return m_canvas->backgroundColor(); }
    void setBackgroundColor(qic::PixelGray32 gray) { m_canvas->setBackgroundColor(gray); }
    [[nodiscard]] bool isEmpty() const { return m_canvas->isEmpty(); }

    // A channel with this one's identifier, title, locks, kind and a copy of its canvas; its
    // own new undo manager with nothing recorded, no page and no consumers.
    [[nodiscard]] std::shared_ptr<AlphaChannel> copy() const;

    [[nodiscard]] cg::Rect contentExtent() const override { return m_canvas->contentExtent(); }
    [[nodiscard]] bool canBeMoved() const override { return true; }
    void move(std::int64_t deltaX, std::int64_t deltaY) override { m_canvas->move(deltaX, deltaY); }
    [[nodiscard]] bool canBeRotated() const override { return true; }
    void rotate(double degrees, cg::Point anchorPoint) override { m_canvas->rotate(degrees, anchorPoint); }
    [[nodiscard]] bool canBeFlipped() const override;
    void flipHorizontally(cg::Point around) override { m_canvas->flipHorizontally(around); }
    void flipVertically(cg::Point around) override { m_canvas->flipVertically(around); }

    [[nodiscard]] cg::Rect outputImageExtent() const override;
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

    // --- Keyed form, file representation and file promise (AlphaChannelCoding.cpp) ---
    // Keys "Identifier", "Title", "Locked", "Content" (required), "Type".
    [[nodiscard]] static std::shared_ptr<AlphaChannel> decode(const fnd::Decoder& decoder);
    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static std::optional<ContentType> contentType(std::string_view rawValue);
    [[nodiscard]] static std::string_view rawValue(ContentType type);
    // A page-sized grey image at the page's depth and resolution in the given file type;
    // without a page, for an empty page or an unwritable type, the unknown error (900).
    [[nodiscard]] std::vector<std::uint8_t> outputImageFileRepresentation(std::string_view type) const;
    // "<title>.tiff", or the localized "Selection Mask.tiff", made safe as a file name.
    [[nodiscard]] std::string promisedFileName() const;
    // Takes the page and canvas state here (main thread), then renders and writes the TIFF
    // on the shared user-initiated queue, refusing to overwrite; `completion` gets the
    // error or null, on that queue.
    void writePromisedFile(const std::filesystem::path& path, std::function<void(std::exception_ptr)> completion) const;
    [[nodiscard]] static const dispatch::QueuePtr& filePromiseQueue();

private:
    AlphaChannel();
    void setUpCanvas();
    void undoManagerDidChange(const fnd::Notification& notification, int changeType);

    std::weak_ptr<LayerPage> m_page;
    std::string m_identifier;
    std::optional<std::string> m_title;
    EditingLocks m_locks;
    ContentType m_contentType = ContentType::mask;
    std::unique_ptr<fnd::UndoManager> m_undoManager;
    bool m_usesGlobalUndoManager = false;
    std::shared_ptr<PaintableMaskCanvas> m_canvas;
};

} // namespace qik

namespace fnd {

template <>
struct Coding<std::shared_ptr<qik::AlphaChannel>> {
    static void encode(Encoder& encoder, const std::shared_ptr<qik::AlphaChannel>& channel) {
        channel->encode(encoder);
    }
    static std::shared_ptr<qik::AlphaChannel> decode(const Decoder& decoder) {
        return qik::AlphaChannel::decode(decoder);
    }
};

} // namespace fnd
