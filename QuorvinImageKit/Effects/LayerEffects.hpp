// LayerEffects: the effects stack of a layer, owned by the layer. This is its least form:
// the stack holds no effect kinds yet, so it draws nothing; its switch, its locks, its
// page, its shape input and `deleteAll` behave as the layer relies on. An image provider
// whose consumer is its layer. Main thread.
#pragma once

#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageKit/ChangeReporting/ModelNotifications.hpp"
#include "QuorvinImageKit/Editing/CanvasPage.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"

#include <unordered_map>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace fnd {
class UndoManager;
}

namespace qik {

// One effect of the stack, bottom to top in `allEffects`.
class LayerEffect {
public:
    virtual ~LayerEffect() = default;
    [[nodiscard]] virtual bool isTurnedOn() const = 0;
    [[nodiscard]] virtual cg::Rect outputImageExtent() const = 0;
    virtual void setInputEffectShapeExtent(const cg::Rect& rect) = 0;
    [[nodiscard]] virtual std::shared_ptr<LayerEffect> copy() const = 0;
    // The patterns the effect draws with, by identifier; saved with the document.
    [[nodiscard]] virtual PatternTable usedPatterns() const = 0;
};

class LayerEffects final : public qic::ImageNode, public std::enable_shared_from_this<LayerEffects> {
public:
    [[nodiscard]] static std::shared_ptr<LayerEffects> make();
    // An independent stack: the same switch and a copy of every effect.
    [[nodiscard]] std::shared_ptr<LayerEffects> copy() const;

    [[nodiscard]] bool isTurnedOn() const { return m_isTurnedOn; }
    // A change broadcasts the effects' extent, registers "Enable Layer Effects" or
    // "Disable Layer Effects" and posts propertiesDidChangeNotification.
    void setTurnedOn(bool on);

    [[nodiscard]] const std::vector<std::shared_ptr<LayerEffect>>& allEffects() const { return m_effects; }
    // Removes every effect, undoable as "Delete Effects".
    void deleteAll();

    [[nodiscard]] EditingLocks locks() const { return m_locks; }
    // A change posts propertiesDidChangeNotification with the effects as object.
    void setLocks(EditingLocks locks);
    // Its undo manager records the stack's changes.
    [[nodiscard]] std::shared_ptr<CanvasPage> page() const { return m_page.lock(); }
    void setPage(const std::shared_ptr<CanvasPage>& page) { m_page = page; }

    [[nodiscard]] std::shared_ptr<qic::ImageProvider> inputEffectShapeProvider() const {
        return m_shapeProvider.lock();
    }
    void setInputEffectShapeProvider(const std::shared_ptr<qic::ImageProvider>& provider);
    [[nodiscard]] cg::Rect inputEffectShapeExtent() const { return m_shapeExtent; }
    void setInputEffectShapeExtent(const cg::Rect& rect);

    // The patterns of all effects, by identifier; the effect met first wins an identifier.
    [[nodiscard]] PatternTable usedPatterns() const;

    // The union of the effects' extents; null with no effects.
    [[nodiscard]] cg::Rect outputImageExtent() const override;
    // Effects are drawn one by one by the layer; the stack itself shows nothing.
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

    // ---- Keyed form (LayerEffectsCoding.cpp)
    // Until the effect kinds exist, a stored effects record is kept as read and written
    // back unchanged, so that opening and saving a document loses none of its effects.
    [[nodiscard]] bool hasStoredForm() const { return m_storedForm.has_value(); }
    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static std::shared_ptr<LayerEffects> decode(const fnd::Decoder& decoder);

    // ---- PSD blocks (LayerEffectsPSD.cpp)
    // Until the effect kinds exist, the effects block of a PSD record ("lmfx", else "lfx2")
    // is kept as read and written back unchanged; an old "lrFX" block alone holds nothing
    // that is read.
    using PSDBlocks = std::unordered_map<qio::PSDFourCharCode, std::vector<std::uint8_t>>;
    void readTaggedPSDData(const PSDBlocks& blocks);
    // With the patterns of the file: the patterns the kept block refers to (pattern
    // overlays, pattern strokes) are kept too, so that they are saved with the layer. A
    // block that does not parse keeps none and is still kept itself.
    void readTaggedPSDData(const PSDBlocks& blocks, const PatternTable& filePatterns);
    [[nodiscard]] PSDBlocks taggedPSDData() const;

private:
    std::optional<fnd::plist::Value> m_storedForm;
    PSDBlocks m_psdBlocks;
    PatternTable m_psdPatterns;

    LayerEffects() = default;
    [[nodiscard]] fnd::UndoManager* undoManager() const;
    void setEffects(std::vector<std::shared_ptr<LayerEffect>> effects);

    bool m_isTurnedOn = true;
    std::vector<std::shared_ptr<LayerEffect>> m_effects;
    EditingLocks m_locks;
    std::weak_ptr<CanvasPage> m_page;
    std::weak_ptr<qic::ImageProvider> m_shapeProvider;
    cg::Rect m_shapeExtent = cg::Rect::null();
};

} // namespace qik
