// The cells of the Selection Masks section: SelectionMaskCellView for the page's selection
// mask and SavedSelectionMaskCellView for a saved one. Both show the channel's thumbnail and
// title (placeholder by kind of channel), follow the channel's canvas when it is replaced
// and its content, density and feather changes, and focus the canvas on an Option-click on
// the thumbnail. The selection mask's cell shows invert, and while the mask holds pixels
// discard and save, while the pointer is over it; its thumbnail's disclosure button opens
// the density and feather popover. The saved mask's cell shows, under the pointer, a button
// that loads the saved mask into the selection or adds, subtracts or intersects it. Every
// change notice is taken on the main queue. Main thread.
#pragma once

#include "CorvaloApp/LayerPanel/LayerMaskOptionsViewController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableThumbnailView.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QMenu;
class QToolButton;

namespace qik {
class AlphaChannel;
class PaintableMaskCanvas;
} // namespace qik

namespace corvalo {

class LayerPanelHost;

// What both cells share: the channel, its canvas and their observation, the thumbnail, the
// title and the hover state.
class MaskCellView : public QWidget {
public:
    [[nodiscard]] const std::shared_ptr<qik::AlphaChannel>& objectValue() const { return m_channel; }
    void setObjectValue(const std::shared_ptr<qik::AlphaChannel>& channel);
    [[nodiscard]] LayerTableThumbnailView& thumbnailView() const { return *m_thumbnailView; }
    [[nodiscard]] QLineEdit& textField() const { return *m_textField; }
    [[nodiscard]] std::shared_ptr<qik::PaintableMaskCanvas> canvas() const { return m_canvas.lock(); }
    // Sets the hover buttons from the pointer's last known position.
    void updateHover();

protected:
    MaskCellView(LayerPanelHost& host, const char* name, QWidget* parent);
    ~MaskCellView() override;

    virtual void updateFromChannel();
    virtual void showHoverButtons() = 0;
    virtual void hideHoverButtons() = 0;
    [[nodiscard]] LayerPanelHost& host() const { return m_host; }
    [[nodiscard]] QHBoxLayout& rowLayout() const { return *m_layout; }
    void presentError(std::exception_ptr error) const;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setCanvas(const std::shared_ptr<qik::PaintableMaskCanvas>& canvas);
    void thumbnailClicked();
    void queueOnMain(void (MaskCellView::*work)());
    void refreshCanvas();

    LayerPanelHost& m_host;
    QHBoxLayout* m_layout;
    LayerTableThumbnailView* m_thumbnailView;
    QLineEdit* m_textField;
    std::shared_ptr<qik::AlphaChannel> m_channel;
    std::weak_ptr<qik::PaintableMaskCanvas> m_canvas;
    fnd::ObserverToken m_channelObservation;
    std::vector<fnd::ObserverToken> m_canvasObservations;
};

class SelectionMaskCellView final : public MaskCellView, public DisclosingLayerTableCellView {
public:
    explicit SelectionMaskCellView(LayerPanelHost& host, QWidget* parent = nullptr);

    [[nodiscard]] QToolButton& invertMaskButton() const { return *m_invert; }
    [[nodiscard]] QToolButton& discardMaskButton() const { return *m_discard; }
    [[nodiscard]] QToolButton& saveMaskButton() const { return *m_save; }
    // The open density and feather popover, if any.
    [[nodiscard]] LayerMaskOptionsViewController* maskOptionsPopover() const { return m_popover.data(); }
    void showMaskOptionsPopover(QWidget* anchor);
    void disclosureButtonClicked(LayerTableThumbnailView& sender) override;

private:
    void updateFromChannel() override;
    void showHoverButtons() override;
    void hideHoverButtons() override;

    QToolButton* m_invert;
    QToolButton* m_discard;
    QToolButton* m_save;
    QPointer<LayerMaskOptionsViewController> m_popover;
};

class SavedSelectionMaskCellView final : public MaskCellView {
public:
    enum class Operation { load, add, subtract, intersect };

    explicit SavedSelectionMaskCellView(LayerPanelHost& host, QWidget* parent = nullptr);

    [[nodiscard]] QToolButton& loadMaskButton() const { return *m_load; }
    // Carries out the operation with the channel on its page, as one step of its undo.
    void perform(Operation operation);

private:
    void showHoverButtons() override;
    void hideHoverButtons() override;

    QToolButton* m_load;
    QMenu* m_loadMenu;
};

} // namespace corvalo
