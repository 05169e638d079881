// The brush library in menus and in the resource manager window.
//
// BrushResourcesMenu: the library's brushes by group (favourites, built-in groups, custom
// groups; hidden ones left out), rebuilt at once on every change of the library. Brush
// panels use it in their context menu; a choice calls `onSelect` with the identifier set.
//
// BrushResourcesController: the resource manager's "Brushes" page: the library's picker
// (the selection panel) beside the picked brush's name, tip and a sample stroke (the
// editing panel), each at least 200 wide; the divider is kept in the settings under
// "Resource Manager Brush Split View". Main thread.
#pragma once

#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcesMenu.hpp"

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QSplitter;

namespace qik::ui {

class BrushStrokePreviewView;
class BrushTipPreviewView;
class RessourcePickerViewController;

class BrushResourcesMenu final : public RessourcesMenu {
public:
    explicit BrushResourcesMenu(const QString& title = {}, QWidget* parent = nullptr);
};

class BrushResourcesController final : public QWidget {
public:
    static constexpr std::string_view splitViewAutosaveName = "Resource Manager Brush Split View";
    static constexpr int minimumPanelWidth = 200;

    explicit BrushResourcesController(QWidget* parent = nullptr);
    ~BrushResourcesController() override;

    struct Ui {
        QSplitter* splitView = nullptr;
        RessourcePickerViewController* brushSelectionPanel = nullptr;
        QWidget* brushEditingPanel = nullptr;
        QLabel* brushNameLabel = nullptr;
        BrushTipPreviewView* brushTipPreview = nullptr;
        BrushStrokePreviewView* brushStrokePreview = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] const std::optional<std::string>& shownBrushIdentifier() const { return m_shownIdentifier; }

    // Shows the library's brush in the editing panel; an identifier that names no brush
    // leaves the panel as it was.
    void showBrush(const std::string& identifier);

private:
    void refresh();
    void saveDivider() const;

    Ui m_ui;
    std::optional<std::string> m_shownIdentifier;
    fnd::ObserverToken m_token;
};

} // namespace qik::ui
