// LayerEffect: the base of every layer effect (glows and shadows, satin, stroke, fill
// overlay, bevel). It holds the settings all kinds share, turns each change of them into a redraw
// of the area it covered and covers, a propertiesDidChangeNotification and an undo step
// named after the effect, follows the global light of its page, and is a node of the image
// graph: a provider whose output the layer composites and a consumer of the layer's shape
// and of the two distance maps its stack shares.
//
// Change protocol of a setting: normalise; when the change can move the covered area and
// the value differs, announce the old extent; store; stop when unchanged; announce the new
// extent; post; register undo (named `name()`) when the page has an undo manager.
//
// Main thread for every change; outputImage() only reads settings and builds a recipe.
// Held by shared_ptr (undo actions and consumers refer to it).
#pragma once

#include "QuorvinImageKit/ChangeReporting/ModelNotifications.hpp"
#include "QuorvinImageKit/Editing/CanvasPage.hpp"
#include "QuorvinImageKit/Effects/GlobalLight.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UUID.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"

#include <memory>
#include <string>

namespace qio {
class PSDDescriptor;
}

namespace qik {

struct PageContainerCodingContext;

// What the layered file says of a layer's place, for the readers of effects whose fills
// follow the layer: the model's shape (null while unknown: a fill's, which fills its page),
// the layer's reference point ("fxrp") and its bounds in the file, both in page pixels from
// the page's origin (null bounds: the shape's).
struct PSDEffectPlacement {
    cg::Rect shapeExtent = cg::Rect::null();
    cg::Vector referencePoint{0, 0};
    cg::Rect layerBounds = cg::Rect::null();
};

// On which side of the shape's edge a band lies; raw values 0, 1, 2.
enum class StrokePosition : int { outside = 0, center = 1, inside = 2 };

class LayerEffect : public qic::ImageNode, public std::enable_shared_from_this<LayerEffect> {
public:
    enum class Kind { glow, satin, stroke, fillOverlay, emboss };

    static constexpr double minimumRadius = 0.01;
    static constexpr double maximumRadius = 250;

    ~LayerEffect() override;
    LayerEffect(const LayerEffect&) = delete;
    LayerEffect& operator=(const LayerEffect&) = delete;

    [[nodiscard]] virtual Kind kind() const = 0;
    // Tells the effect apart from every other for as long as it lives (lists of effects are
    // told apart by it); a copy is another effect and gets its own. Not stored.
    [[nodiscard]] const fnd::UUID& id() const { return m_id; }
    // The localized display name; also the undo action name of its changes.
    [[nodiscard]] virtual std::string name() const = 0;
    // The text of the effect's row: the radius in pixels unless the kind says otherwise.
    [[nodiscard]] virtual std::string effectDescription() const;
    // An independent effect of the same kind and settings, without page, inputs or consumers.
    [[nodiscard]] virtual std::shared_ptr<LayerEffect> copy() const = 0;
    // The patterns the effect draws with, by identifier.
    [[nodiscard]] virtual PatternTable usedPatterns() const { return {}; }
    virtual void encode(fnd::Encoder& encoder) const;
    // The effect's descriptor in a layered file's effects block (LayerEffectsPSD.cpp): the
    // common keys, which every kind completes with its class and its own keys.
    [[nodiscard]] virtual std::shared_ptr<qio::PSDDescriptor> psdDescriptor() const;

    // ---- common settings
    [[nodiscard]] bool isTurnedOn() const { return m_isTurnedOn; }
    void setTurnedOn(bool on);
    [[nodiscard]] qic::BlendMode blendMode() const { return m_blendMode; }
    void setBlendMode(qic::BlendMode mode);
    [[nodiscard]] double opacity() const { return m_opacity; }
    // Kept within 0 … 1.
    void setOpacity(double opacity);
    [[nodiscard]] double radius() const { return m_radius; }
    // Kept within 0.01 … 250.
    void setRadius(double radius);
    [[nodiscard]] double lightAngle() const { return m_lightAngle; }
    // Wrapped into [0, 360).
    void setLightAngle(double degrees);
    [[nodiscard]] bool isUsingGlobalLight() const { return m_isUsingGlobalLight; }
    void setUsingGlobalLight(bool using_);
    // The page's global angle while the effect uses it and has a page, else its own.
    [[nodiscard]] double effectiveLightAngle() const;

    // ---- wiring (set by the stack)
    [[nodiscard]] std::shared_ptr<CanvasPage> page() const { return m_page.lock(); }
    // Moves the global-light observation to the new page.
    virtual void setPage(const std::shared_ptr<CanvasPage>& page);
    [[nodiscard]] const cg::Rect& inputEffectShapeExtent() const { return m_shapeExtent; }
    virtual void setInputEffectShapeExtent(const cg::Rect& rect) { m_shapeExtent = rect; }
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> inputEffectShapeProvider() const { return m_shape.lock(); }
    virtual void setInputEffectShapeProvider(const std::shared_ptr<qic::ImageProvider>& provider);
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> inputInnerDistanceProvider() const { return m_inner.lock(); }
    void setInputInnerDistanceProvider(const std::shared_ptr<qic::ImageProvider>& provider);
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> inputOuterDistanceProvider() const { return m_outer.lock(); }
    void setInputOuterDistanceProvider(const std::shared_ptr<qic::ImageProvider>& provider);

    // The mask of the points within `width` pixels of the shape's edge on the chosen side,
    // from the shared distance maps: 1 up to `width` (half of it each side for center),
    // falling to 0 over the next pixel. With `clipsToShape` an outside band leaves out the
    // shape and an inside band the outside. The empty mask without a shape; the empty image
    // without a distance map the position needs.
    [[nodiscard]] qic::Image distanceBandMask(const qic::RenderContext& context, StrokePosition position, double width,
                                              bool clipsToShape) const;

    // The shape provider's output as a mask.
    [[nodiscard]] std::optional<qic::Image> shapeMask(const qic::RenderContext& context) const;
    // The shape provider's extent; null without one.
    [[nodiscard]] cg::Rect shapeExtent() const;

protected:
    LayerEffect();
    // The common keys; a kind reads its own keys as it wishes, then calls this.
    void decodeCommonKeys(const fnd::KeyedDecodingContainer& c);
    // "Light Angle" and "Is Using Global Light", for the kinds that are lit.
    void encodeLightKeys(fnd::KeyedEncodingContainer& c) const;
    // Copies the six common settings into `target` through the change protocol.
    void copyCommonSettings(LayerEffect& target) const;
    // "enab", "Md  " and "Opct" of an effect descriptor, stored without the protocol.
    void readCommonPSDKeys(const qio::PSDDescriptor& descriptor);
    // Called for both global-light notifications of the page.
    virtual void globalLightChange() {}
    [[nodiscard]] fnd::UndoManager* undoManager() const;
    void postChange() const;

    // The change protocol for one setting; undo calls `setter` of Self with the old value.
    template <typename Self, typename T, typename Setter>
    void change(T& field, T value, bool canMoveExtent, Setter setter) {
        if (canMoveExtent && !(value == field)) {
            broadcastOutputImageChange(outputImageExtent());
        }
        T previous = field;
        field = value;
        if (previous == value) {
            return;
        }
        broadcastOutputImageChange(outputImageExtent());
        postChange();
        if (auto* um = undoManager()) {
            um->registerUndo<LayerEffect>(
                shared_from_this(), [previous, setter](LayerEffect& e) { (static_cast<Self&>(e).*setter)(previous); });
            um->setActionName(name());
        }
    }

    fnd::UUID m_id;
    // Decoded values, stored without the protocol.
    bool m_isTurnedOn = true;
    qic::BlendMode m_blendMode = qic::BlendMode::normal;
    double m_opacity = 1;
    double m_radius = 25;
    double m_lightAngle = 0;
    bool m_isUsingGlobalLight = true;

private:
    void setProvider(std::weak_ptr<qic::ImageProvider>& slot, const std::shared_ptr<qic::ImageProvider>& provider);

    std::weak_ptr<CanvasPage> m_page;
    cg::Rect m_shapeExtent = cg::Rect::null();
    std::weak_ptr<qic::ImageProvider> m_shape;
    std::weak_ptr<qic::ImageProvider> m_inner;
    std::weak_ptr<qic::ImageProvider> m_outer;
    fnd::ObserverToken m_lightWill;
    fnd::ObserverToken m_lightDid;
};

// Angle in degrees wrapped into [0, 360) (as fmod, plus 360 when negative).
[[nodiscard]] double wrappedDegrees(double degrees);
// (dx, dy) of a distance along a light angle: t = (angle + 90)°, (d·cos t, d·sin t).
[[nodiscard]] cg::Vector offsetAlongAngle(double degrees, double distance);

} // namespace qik
