// The window's Layer menu and its layer creation buttons, built from the command rows and
// run through the window's dispatcher with the window's commands as their context.
#include "CorvaloApp/Window/WindowLayerMenu.hpp"
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/LayerPanel/LabelPicker.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/OpacityMenuItem.hpp"
#include "CorvaloApp/Window/ColorLookupConversionDialog.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Effects/EmbossEffect.hpp"
#include "QuorvinImageKit/Effects/FillOverlayEffect.hpp"
#include "QuorvinImageKit/Effects/GlowEffect.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Effects/SatinEffect.hpp"
#include "QuorvinImageKit/Effects/StrokeEffect.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesToolGroup.hpp"
#include "QuorvinImageKit/FilterTools/AdjustmentLayerToolGroup.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/LayersFromSelection.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageAligning.hpp"
#include "QuorvinImageKit/Page/PageArranging.hpp"
#include "QuorvinImageKit/Page/PageColorLookupConversion.hpp"
#include "QuorvinImageKit/Page/PageDistributing.hpp"
#include "QuorvinImageKit/Page/PageMerging.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"
#include "QuorvinImageKit/Pasteboard/PagePasteboard.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"
#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"
#include "QuorvinToolKit/UI/Extensions/Animations.hpp"
#include "QuorvinToolKit/UI/Views/ViewSwitcher.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <map>
#include <ranges>
#include <span>
#include <typeinfo>

namespace corvalo {

namespace {

QString imageDocumentWindowControllerCommandsText(const char* key, const char* comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

} // namespace

void WindowLayerMenu::addCommandItems(QMenu& menu, const std::vector<std::string_view>& layout,
                                      const std::function<void(const Command&, QMenu&)>& special) {
    for (const auto id : layout) {
        const auto* command = id.empty() ? nullptr : findCommand(id);
        if (!command) {
            menu.addSeparator();
            continue;
        }
        if (command->itemKind != CommandItemKind::plain && special) {
            special(*command, menu);
            continue;
        }
        QAction* item = menu.addAction(commandTitle(*command));
        item->setObjectName(commandObjectName(*command));
        QObject::connect(item, &QAction::triggered, item, [this, item, command] {
            if (m_controller.mainMenu().dispatcher().validate(command->id, item)) {
                m_controller.validation().performCommand(*command, commandItemOf(item));
            }
        });
    }
}

void WindowLayerMenu::buildLayerMenu() {
    auto& bar = *m_controller.window()->menuBar();
    auto* menu = new QMenu(imageDocumentWindowControllerCommandsText("&Layer", "Layer menu title"), &bar);
    menu->setObjectName("layerMenu");
    menu->addMenu(makeNewLayerMenu(menu));
    menu->addMenu(makeAdjustmentLayerMenu(menu));
    menu->addSeparator();
    QMenu* blendModes = nullptr;
    addCommandItems(*menu, layerMenuLayout(), [&](const Command& command, QMenu& into) {
        switch (command.itemKind) {
        case CommandItemKind::opacitySlider: {
            auto* opacity = new OpacityMenuAction(&into);
            opacity->setObjectName(commandObjectName(command));
            // Validated when the menu opened; validating again would move the slider under the
            // pointer back to the layers' old opacity.
            opacity->item().setSliderAction([this, row = &command](double value) {
                if (m_opacityMenuItem->isEnabled()) {
                    m_controller.validation().performCommand(
                        *row, CommandItem{.isMenuItem = true, .isOpacitySlider = true, .sliderValue = value});
                }
            });
            opacity->item().setDragUndoTarget([this] {
                const auto page = m_controller.commands().selectedPage();
                return page ? qik::ui::SliderDragUndoTarget{page->undoManager(), page}
                            : qik::ui::SliderDragUndoTarget{};
            });
            m_opacityMenuItem = opacity;
            into.addAction(opacity);
            break;
        }
        case CommandItemKind::blendModes: {
            blendModes = into.addMenu(commandTitle(command));
            blendModes->setObjectName("blendModeMenu");
            // Pass-through first (validation shows it for groups only); replacing is no layer's.
            std::vector<qic::BlendMode> modes{qic::BlendMode::passThrough};
            std::ranges::copy_if(qic::allBlendModes, std::back_inserter(modes), [](qic::BlendMode mode) {
                return mode != qic::BlendMode::passThrough && mode != qic::BlendMode::replace;
            });
            for (const auto mode : modes) {
                QAction* item = blendModes->addAction(QString::fromStdString(qic::localizedName(mode)));
                item->setObjectName(commandObjectName(command));
                item->setData(static_cast<qlonglong>(mode));
                QObject::connect(item, &QAction::triggered, item, [this, item, &command] {
                    if (m_controller.mainMenu().dispatcher().validate(command.id, item)) {
                        m_controller.validation().performCommand(command, commandItemOf(item));
                    }
                });
            }
            // The mode under the pointer shows on the layers until the pointer leaves the
            // items or the menu closes; the items' enablement is the one validated on opening.
            const auto* preview = findCommand("previewLayerBlendMode");
            const auto* stop = findCommand("stopLayerBlendModePreview");
            new qik::ui::MenuHighlightWatcher(
                *blendModes,
                [this, preview, stop](QAction* item) {
                    if (!item) {
                        m_controller.validation().performCommand(*stop, CommandItem{});
                    } else if (!item->isSeparator() && item->isEnabled() && item->isVisible()) {
                        m_controller.validation().performCommand(*preview, commandItemOf(item));
                    }
                },
                [this, stop] { m_controller.validation().performCommand(*stop, CommandItem{}); });
            break;
        }
        case CommandItemKind::colorLabelPicker: {
            // The picker leaves the chosen label in the item's tag, where validation writes
            // the layers' common label: it is read first.
            auto* labels = new LabelPickerAction(commandTitle(command), &into);
            labels->setObjectName(commandObjectName(command));
            QObject::connect(labels, &QAction::triggered, labels, [this, labels, &command] {
                const CommandItem chosen{.isMenuItem = true, .tag = labels->data()};
                if (m_controller.mainMenu().dispatcher().validate(command.id, labels)) {
                    m_controller.validation().performCommand(command, chosen);
                }
            });
            into.addAction(labels);
            m_colorLabelMenuItem = labels;
            // Each opening starts from a clean picker.
            QObject::connect(&into, &QMenu::aboutToShow, labels, [labels, &into] { labels->renewPicker(into, true); });
            break;
        }
        case CommandItemKind::plain:
            break;
        }
    });
    auto* effects =
        menu->addMenu(imageDocumentWindowControllerCommandsText("Layer Effects", "Layer Effects menu item"));
    effects->setObjectName("layerEffectsMenu");
    addCommandItems(*effects, layerEffectsMenuLayout());
    auto* arrange = menu->addMenu(imageDocumentWindowControllerCommandsText("Arrange", "Arrange menu item"));
    arrange->setObjectName("arrangeMenu");
    addCommandItems(*arrange, arrangeMenuLayout());
    auto* align = menu->addMenu(
        imageDocumentWindowControllerCommandsText("Align and Distribute", "Align and Distribute menu item"));
    align->setObjectName("alignMenu");
    addCommandItems(*align, alignMenuLayout());
    for (QMenu* each : {menu, blendModes, effects, arrange, align}) {
        if (!each) {
            continue;
        }
        QObject::connect(each, &QMenu::aboutToShow, each, [this, each] { m_controller.mainMenu().validate(*each); });
    }
    // Before the Tools menu.
    QAction* before = nullptr;
    for (QAction* action : bar.actions()) {
        if (action->menu() && action->text() == QObject::tr("&Tools")) {
            before = action;
        }
    }
    bar.insertMenu(before, menu);
}

} // namespace corvalo
