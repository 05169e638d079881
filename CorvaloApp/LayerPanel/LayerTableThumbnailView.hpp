// LayerTableThumbnailView: the thumbnail of one canvas in a layer or selection-mask row. It
// shows its provider's thumbnail and follows the provider's change notices, sizes itself to
// the thumbnail's aspect (48 points high, 24 to 64 wide, plus 3 on every side), draws it on
// a white card with an outline, rings the card while tools paint into its canvas or while
// its menu is open, veils itself when disabled and marks a turned-off mask. A disclosure
// button shows while the pointer is over it, a properties button can be added, and a click
// runs its action (none: the click goes on to the row). Main thread; thumbnail notices may
// come on any thread and are taken to the main thread first.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace qik {
class ThumbnailProvider;
}

namespace corvalo {

class LayerTableThumbnailView;

// A row cell that hears of clicks on its thumbnails' disclosure buttons.
class DisclosingLayerTableCellView {
public:
    virtual ~DisclosingLayerTableCellView() = default;
    virtual void disclosureButtonClicked(LayerTableThumbnailView& sender) = 0;
};

// The thumbnail's width for an image of the size, before the 6 points around it: 48 × w / h
// rounded, 48 for no height, within 24 … 64.
[[nodiscard]] double thumbnailWidth(QSizeF imageSize);

class LayerTableThumbnailView final : public QWidget {
public:
    static constexpr double thumbnailHeight = 48;
    static constexpr double maximumThumbnailWidth = 64;
    static constexpr double minimumThumbnailWidth = 24;
    static constexpr double minimumCardSide = 24;
    static constexpr double imageInset = 3;
    static constexpr double extraSize = 6;

    using Action = std::function<void(LayerTableThumbnailView&)>;

    // Without a disclosure button the view never shows one.
    explicit LayerTableThumbnailView(bool hasDisclosureButton = true, QWidget* parent = nullptr);
    ~LayerTableThumbnailView() override;

    // The provider is held weakly; setting it stops observing the old one, observes the new
    // one and shows its thumbnail now.
    [[nodiscard]] std::shared_ptr<qik::ThumbnailProvider> thumbnailProvider() const { return m_provider.lock(); }
    void setThumbnailProvider(const std::shared_ptr<qik::ThumbnailProvider>& provider);
    // The shown image (null: none) and the size it is shown at after fitting.
    [[nodiscard]] const QImage& image() const { return m_image; }
    void setImage(const QImage& image);
    [[nodiscard]] QSizeF imageSize() const { return m_imageSize; }
    // The view's width for its image (the width it takes unless collapsed).
    [[nodiscard]] int naturalWidth() const { return static_cast<int>(thumbnailWidth(m_imageSize) + extraSize); }
    // Where the image and its card are drawn, in the view's coordinates.
    [[nodiscard]] QRectF imageRect() const;
    [[nodiscard]] QRectF cardRect() const;

    [[nodiscard]] bool isToolTarget() const { return m_isToolTarget; }
    void setToolTarget(bool target);
    // A turned-off mask: the disabled-mask mark is drawn over the thumbnail.
    [[nodiscard]] bool isDisabled() const { return m_isDisabled; }
    void setDisabled(bool disabled);
    // Whether the row is selected: the menu ring is then white unless the view is the target.
    void setEmphasized(bool emphasized);
    [[nodiscard]] bool isShowingContextMenu() const { return m_isShowingContextMenu; }

    [[nodiscard]] const Action& action() const { return m_action; }
    void setAction(Action action) { m_action = std::move(action); }
    // The modifiers held at the click that runs the action.
    [[nodiscard]] Qt::KeyboardModifiers clickModifiers() const { return m_clickModifiers; }
    // The view's context menu (not owned); while it is open the view is ringed.
    void setContextMenu(QMenu* menu);
    [[nodiscard]] QMenu* contextMenu() const { return m_menu; }

    [[nodiscard]] QToolButton* disclosureButton() const { return m_disclosureButton; }
    // Replaces the properties button by one showing `icon` that runs `action`.
    void addPropertiesButton(const QIcon& icon, std::function<void()> action);
    void removePropertiesButton();
    [[nodiscard]] QToolButton* propertiesButton() const { return m_propertiesButton.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void stopObservingProvider();
    void reloadFromProvider();
    void resizeToImage();
    void placeButtons();
    void setDisclosureButtonShown(bool shown);
    void disclosureButtonWasClicked();

    std::weak_ptr<qik::ThumbnailProvider> m_provider;
    fnd::ObserverToken m_providerObservation;
    QImage m_image;
    QSizeF m_imageSize;
    bool m_isToolTarget = false;
    bool m_isDisabled = false;
    bool m_isEmphasized = false;
    bool m_isShowingContextMenu = false;
    Action m_action;
    Qt::KeyboardModifiers m_clickModifiers;
    QPointer<QMenu> m_menu;
    QToolButton* m_disclosureButton = nullptr;
    QPointer<QToolButton> m_propertiesButton;
};

// The size an image of the size is shown at: at most 64 wide, else 48 high.
[[nodiscard]] QSizeF fittedThumbnailSize(QSizeF imageSize);

} // namespace corvalo
