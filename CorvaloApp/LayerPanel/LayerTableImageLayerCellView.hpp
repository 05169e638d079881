// LayerTableImageLayerCellView: the cell of a layer row (content, adjustment and group
// layers, each with its own arrangement). It shows the content and mask thumbnails, the
// title (placeholder by kind), a one-line description of opacity and blend mode, a clipping
// mark, and the blending, locking, effects and (adjustment layers) settings buttons, of
// which blending and locking show only while the pointer is over the row or they say
// something. It observes its layer and the window (most selected item, target canvas) and
// refreshes on the main queue after a change; it marks the canvas the tools paint into.
// Its actions (LayerTableImageLayerCellActions.cpp) rename the layer, choose the canvas the
// tools paint into from a thumbnail click, open the row's popovers (one of each kind at a
// time) and set the layer's values; the thumbnails carry the canvas menu, to which the cell
// adds its own items (the layer's content as selection, focusing the layer, fill settings).
//
// The outline hands the cell its layer through setObjectValue; rebinding stops every
// observation of the old layer first and nothing animates while it happens. Main thread.
#pragma once

#include "CorvaloApp/LayerPanel/LayerTableThumbnailView.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace qik {
class ImageLayer;
class ImageLayerOrAlphaChannel;
} // namespace qik

namespace corvalo {

class LayerPanelHost;

// The description of the layer's blending: none at full opacity in the class's default mode;
// else the locale's percentage, and the mode's name after a blank when it is not the default.
[[nodiscard]] std::optional<QString> blendingDescription(const qik::ImageLayer& layer);
// The drag image of a row's cell: the cell's background at half opacity, unselected, then
// its icon (a thumbnail, when it has one) and its label (the title) drawn over it, each
// where it stands in the cell.
[[nodiscard]] QPixmap rowDragPixmap(QWidget& cell, QWidget* icon, QWidget* label);
// The fraction as the current locale writes a percentage.
[[nodiscard]] QString localizedPercentage(double fraction);

class LayerTableImageLayerCellView final : public QWidget, public DisclosingLayerTableCellView {
public:
    enum class Layout { content, adjustment, group };
    struct Ui {
        LayerTableThumbnailView* imageView = nullptr; // content layers only
        LayerTableThumbnailView* maskThumbnailView = nullptr;
        QLabel* clippingIndicator = nullptr;
        QLineEdit* textField = nullptr;
        QLabel* blendModeDescription = nullptr;
        QToolButton* blendModeButton = nullptr;
        QToolButton* lockingOptionsButton = nullptr;
        QToolButton* effectsButton = nullptr;
        QToolButton* adjustmentLayerSettingsButton = nullptr; // adjustment layers only
    };
    static constexpr int maskThumbnailSpacing = 4;
    static constexpr int clippingIndicatorWidth = 14;
    static constexpr int clippingIndicatorSpacing = 2;

    LayerTableImageLayerCellView(LayerPanelHost& host, Layout layout, QWidget* parent = nullptr);
    ~LayerTableImageLayerCellView() override;

    [[nodiscard]] static Layout layoutFor(const qik::ImageLayer& layer);
    [[nodiscard]] const Ui& ui() const { return m_ui; }

    [[nodiscard]] const std::shared_ptr<qik::ImageLayer>& objectValue() const { return m_layer; }
    void setObjectValue(const std::shared_ptr<qik::ImageLayer>& layer);
    // Set by the row while the pointer is over it.
    [[nodiscard]] bool mouseIsOver() const { return m_mouseIsOver; }
    void setMouseIsOver(bool over);
    // The row is selected: texts take the selected colours.
    void setEmphasized(bool emphasized);
    [[nodiscard]] bool isMostSelected() const { return m_isMostSelected; }
    [[nodiscard]] bool isAnimating() const { return m_isAnimating; }
    // Whether the mask thumbnail and the clipping mark are collapsed (as last decided).
    [[nodiscard]] bool maskThumbnailIsHidden() const { return m_maskThumbnailIsHidden; }
    [[nodiscard]] bool clippingIndicatorIsHidden() const { return m_clippingIndicatorIsHidden; }
    // ---- What the row does when used. Modifiers are those of the click; "exactly" one
    // means that modifier alone (Option: Alt or Meta).
    // The layer's title becomes the text (empty: no title, the placeholder shows).
    void updateLayerTitle(const QString& title);
    // Double-clicking the title edits it in place; Return commits, Escape or leaving cancels.
    void beginEditingTitle();
    [[nodiscard]] bool isEditingTitle() const { return m_isEditingTitle; }
    // The content thumbnail: Ctrl selects its transparency (a failure beeps); else the tools
    // paint into the content.
    void targetContent(Qt::KeyboardModifiers modifiers);
    // The mask thumbnail: Shift switches the mask on or off; Ctrl selects its transparency;
    // else the tools paint into the mask, and Option also toggles the focus on it.
    void targetLayerMask(Qt::KeyboardModifiers modifiers);
    // The fill layer's properties: targets the content (as a click would) and opens its
    // settings.
    void showCanvasProperties(Qt::KeyboardModifiers modifiers);
    void showAdjustmentLayerSettings();
    // The row's popovers, anchored to the sender (none: the cell). While one is open its
    // opening action does nothing.
    void showBlendingOptionsPopover(QWidget* sender);
    void showLockingOptions(QWidget* sender);
    void showLayerMaskOptionsPopover(QWidget* sender);
    void showEffectsPopover(QWidget* sender);
    [[nodiscard]] QWidget* blendingOptionsPopover() const { return m_blendingOptionsPopover.data(); }
    [[nodiscard]] QWidget* lockingOptionsPopover() const { return m_lockingOptionsPopover.data(); }
    [[nodiscard]] QWidget* maskOptionsPopover() const { return m_layerMaskOptionsPopover.data(); }
    [[nodiscard]] QWidget* effectsPopover() const { return m_effectsPopover.data(); }
    // The row's value setters; the layer and its mask register their own undo.
    void updateOpacity(double value);
    void updateFillOpacity(double value);
    void updateDensity(double value);
    // A slider sender's position (0 … 1) covers 0 … 10 pixels over its first half and
    // 10 … 200 over its second.
    void updateFeather(double value);
    void updateFeatherFromSlider(double position);
    // The cell's own item of its thumbnails' menus (a fill layer's settings, after the menu's
    // rows), validated as the menu opens: shown for a fill layer only.
    void addMenuItems(QMenu& menu);

    // The mask thumbnail's disclosure button opens the mask's density and feather popover.
    void disclosureButtonClicked(LayerTableThumbnailView& sender) override;

    // Refreshes everything shown from the layer (nothing without one).
    void updateFromLayer();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startObservingLayer();
    void stopObservingLayer();
    void startObservingWindow();
    void stopObservingWindow();
    void updateTargetMarks();
    void updateClippingIndicator();
    void updateMaskThumbnail();
    void updateMostSelected();
    void queueUpdate(void (LayerTableImageLayerCellView::*update)());
    void setCollapsedWidth(QWidget& widget, int width, bool animated, std::function<void()> completion = {});
    void setSpacing(QWidget& spacer, int width, bool animated);
    void connectControls();
    void endEditingTitle(bool commit);
    // Runs the body of a content-thumbnail click; false without what it needs.
    bool targetContentCanvas(Qt::KeyboardModifiers modifiers);
    void showCanvasPropertiesFromMenu();
    void showOptionsPopover(QPointer<QWidget>& slot, QWidget* content, QWidget* sender, int edge);
    void popoverDidClose(QWidget& popover);

    LayerPanelHost& m_host;
    Layout m_layout;
    Ui m_ui;
    QWidget* m_maskSpacer = nullptr;
    QWidget* m_clippingSpacer = nullptr;
    std::shared_ptr<qik::ImageLayer> m_layer;
    std::vector<fnd::ObserverToken> m_layerObservations;
    std::vector<fnd::ObserverToken> m_windowObservations;
    bool m_isMostSelected = false;
    bool m_clippingIndicatorIsHidden = false;
    bool m_maskThumbnailIsHidden = false;
    bool m_isAnimating = false;
    bool m_mouseIsOver = false;
    bool m_isEditingTitle = false;
    QPointer<QWidget> m_blendingOptionsPopover;
    QPointer<QWidget> m_lockingOptionsPopover;
    QPointer<QWidget> m_layerMaskOptionsPopover;
    QPointer<QWidget> m_effectsPopover;
};

} // namespace corvalo
