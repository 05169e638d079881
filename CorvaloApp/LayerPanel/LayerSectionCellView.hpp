// The header and background cells of the layer outline.
//
// LayerSectionCellView: over a section's header row, a "Hide"/"Show" button, shown only
// while the pointer is over the header, that collapses or expands the section (the title is
// the row's own). LayerTableBackgroundCellView: over the Background row, the colour well of
// the page's custom background colour, shown only while the page's background is the custom
// colour; a colour chosen in the well becomes the page's (one undo step), and the page's
// colour, colour space and bit depth reach the well. Rebinding to another page unlinks the
// previous one entirely. Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QToolButton;
class QTreeView;

namespace qik {
class Page;
namespace ui {
class ColorButton;
}
} // namespace qik

namespace corvalo {

class LayerSectionCellView final : public QWidget {
public:
    // Expands or collapses the section's row for the header (none: the outline does it).
    using ExpansionSetter = std::function<void(const QModelIndex& section, bool expand)>;

    LayerSectionCellView(QTreeView& outline, const QModelIndex& section, ExpansionSetter setExpanded = {},
                         QWidget* parent = nullptr);

    [[nodiscard]] QToolButton& showHideButton() const { return *m_showHideButton; }
    // Collapses the section when it is expanded, expands it otherwise.
    void toggleLayerSection();
    // Shows the buttons when the pointer's last known position is over the header.
    void updateHover();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showButtons();
    void hideButtons();
    void updateTitle();

    QPointer<QTreeView> m_outline;
    QPersistentModelIndex m_section;
    ExpansionSetter m_setExpanded;
    QToolButton* m_showHideButton;
};

class LayerTableBackgroundCellView final : public QWidget {
public:
    explicit LayerTableBackgroundCellView(QWidget* parent = nullptr);
    ~LayerTableBackgroundCellView() override;

    [[nodiscard]] std::shared_ptr<qik::Page> objectValue() const { return m_page.lock(); }
    void setObjectValue(const std::shared_ptr<qik::Page>& page);
    [[nodiscard]] qik::ui::ColorButton& colorButton() const { return *m_colorButton; }

private:
    void stopObserving();
    void refresh();

    std::weak_ptr<qik::Page> m_page;
    qik::ui::ColorButton* m_colorButton;
    std::vector<fnd::ObserverToken> m_observations;
};

} // namespace corvalo
