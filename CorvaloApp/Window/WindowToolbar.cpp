#include "CorvaloApp/Window/WindowToolbar.hpp"

#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Resources/Icons.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/Window/WindowLayerMenu.hpp"
#include "CorvaloApp/Window/WindowToolGroupsController.hpp"
#include "CorvaloApp/Window/WindowValidation.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <any>

namespace corvalo {

WindowToolbar::~WindowToolbar() {
    if (m_colorObservation.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_colorObservation);
    }
}

void WindowToolbar::build() {
    if (m_toolbar) {
        return;
    }
    m_toolbar = new QToolBar(m_controller.window());
    m_toolbar->setObjectName("ImageDocumentToolbar");
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(24, 24));
    m_controller.window()->addToolBar(Qt::TopToolBarArea, m_toolbar);

    buildToolSelector();
    m_toolbar->addSeparator();
    buildGroupButtons();
    m_toolbar->addSeparator();

    m_primaryColorButton = new qik::ui::ColorButton(m_toolbar);
    m_primaryColorButton->setObjectName("primaryColorButton");
    m_toolbar->addWidget(m_primaryColorButton);
    // The well's colour goes to the tool on top of the stack.
    m_colorObservation = fnd::NotificationCenter::defaultCenter().addObserver(
        qik::ui::ColorButton::colorDidChangeNotification, m_primaryColorButton,
        [this](const fnd::Notification& notification) {
            const auto it = notification.userInfo.find(std::string(qik::ui::colorUserInfoKey));
            if (it == notification.userInfo.end()) {
                return;
            }
            const auto* color = std::any_cast<qic::PixelRGBA32>(&it->second);
            const auto& stack = m_controller.tools().activeToolStack();
            if (color && !stack.empty()) {
                stack.back()->selectedTool().setPrimaryColor(*color);
            }
        },
        this);
    m_primaryColorButton->setColor({0, 0, 0, 1});
    m_toolbar->addSeparator();
    buildNewLayerButtons();
    m_toolbar->addSeparator();

    // The panels' switches: their rows, run as the toolbar allows them.
    for (const auto id : {"toggleLayerInspector", "toggleToolsInspector"}) {
        const auto* command = findCommand(id);
        auto* item = m_toolbar->addAction(commandIcon(command->id), commandToolbarTitle(*command));
        addItem(item, command->id);
        QObject::connect(item, &QAction::triggered, m_toolbar,
                         [this, command] { m_controller.validation().performCommand(*command, CommandItem{}); });
    }
}

void WindowToolbar::addItem(QAction* action, std::string_view identifier) {
    action->setProperty(actionProperty, QString::fromUtf8(identifier.data(), identifier.size()));
    m_actions.push_back(action);
}

void WindowToolbar::buildToolSelector() {
    // One segment per group, each with a menu of the group's tools.
    auto& tools = m_controller.tools();
    auto* selector = new QWidget(m_toolbar);
    selector->setObjectName("toolSelectorButton");
    auto* selectorLayout = new QHBoxLayout(selector);
    selectorLayout->setContentsMargins(0, 0, 0, 0);
    selectorLayout->setSpacing(0);
    auto* segments = new QButtonGroup(selector);
    segments->setExclusive(true);
    for (int i = 0; i < toolSelectorSegmentCount; ++i) {
        auto& group = tools.toolGroup(static_cast<ToolGroupKind>(i));
        auto* segment = new QToolButton(selector);
        // Pictures only: the tool's name is the tooltip, and eleven names would not fit.
        segment->setToolButtonStyle(Qt::ToolButtonIconOnly);
        segment->setIconSize(QSize(24, 24));
        segment->setCheckable(true);
        segment->setAutoRaise(true);
        segment->setPopupMode(QToolButton::DelayedPopup);
        auto* menu = new QMenu(segment);
        for (std::size_t t = 0; t < group.tools().size(); ++t) {
            const auto& tool = group.tools()[t];
            QString title = QString::fromStdString(tool->localizedName());
            if (const QString key = toolKeyShown(tool->name()); !key.isEmpty()) {
                // Where a shortcut goes: the key that chooses the tool.
                title += QLatin1Char('\t') + key;
            }
            auto* item = menu->addAction(title);
            item->setData(i);
            item->setIcon(toolbarToolIcon(*tool, qik::ui::isDarkAppearance(m_toolbar->palette())));
            QObject::connect(item, &QAction::triggered, segment,
                             [&tools, i, t] { tools.selectToolFromMenu(i, static_cast<int>(t)); });
        }
        segment->setMenu(menu);
        segments->addButton(segment, i);
        selectorLayout->addWidget(segment);
        tools.setToolSelectorSegment(i, segment);
        QObject::connect(segment, &QToolButton::clicked, segment, [&tools, i] { tools.selectToolFromSegment(i); });
    }
    m_toolbar->addWidget(selector);
}

void WindowToolbar::buildGroupButtons() {
    // One button per group of the toolbar; its identifier is the group's name.
    auto& tools = m_controller.tools();
    for (const auto kind :
         {ToolGroupKind::info, ToolGroupKind::masking, ToolGroupKind::brush, ToolGroupKind::fill,
          ToolGroupKind::transform, ToolGroupKind::adjust, ToolGroupKind::retouch, ToolGroupKind::repair}) {
        const auto& description = toolGroupDescription(kind);
        // Titled by its row until a tool of the group is chosen: the group's name is an identifier, not a title.
        const auto* row = findCommand(description.action);
        auto* action = new QAction(row ? commandToolbarTitle(*row) : QString(), m_toolbar);
        addItem(action, description.action);
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(QString::fromUtf8(description.name.data(), description.name.size()));
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_toolbar->addWidget(button);
        tools.addToolbarButton(std::string(description.name), button);
        QObject::connect(action, &QAction::triggered, button, [&tools, kind] { tools.performGroupAction(kind, true); });
    }
}

QToolButton* WindowToolbar::addMenuButton(const Command& command, const char* objectName,
                                          QToolButton::ToolButtonPopupMode popup) {
    auto* item = new QAction(commandIcon(command.id), commandToolbarTitle(command), m_toolbar);
    addItem(item, command.id);
    auto* button = new QToolButton(m_toolbar);
    button->setObjectName(objectName);
    button->setDefaultAction(item);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setPopupMode(popup);
    m_toolbar->addWidget(button);
    return button;
}

void WindowToolbar::buildNewLayerButtons() {
    // A click adds a pixel layer; held, it offers the other kinds.
    const auto* addLayer = findCommand("addContentLayer");
    auto* newLayer = addMenuButton(*addLayer, "newLayerButton", QToolButton::DelayedPopup);
    newLayer->setMenu(m_controller.layerMenu().makeNewLayerMenu(newLayer));
    newLayer->setStyleSheet("QToolButton::menu-indicator { image: none; }");
    QObject::connect(newLayer->defaultAction(), &QAction::triggered, newLayer,
                     [this, addLayer] { m_controller.mainMenu().dispatcher().perform(addLayer->id); });

    // The adjustment kinds open on the press.
    auto* adjustment =
        addMenuButton(*findCommand("newAdjustmentLayer"), "newAdjustmentLayerButton", QToolButton::InstantPopup);
    adjustment->setMenu(m_controller.layerMenu().makeAdjustmentLayerMenu(adjustment));

    // Adds masks to the selected layers, or deletes them when all have one.
    const auto* mask = findCommand("addOrDeleteLayerMask");
    auto* maskButton = addMenuButton(*mask, "layerMaskButton", QToolButton::DelayedPopup);
    QObject::connect(maskButton->defaultAction(), &QAction::triggered, maskButton,
                     [this, mask] { m_controller.validation().performAction(mask->id); });
}

QAction* WindowToolbar::action(std::string_view action) const {
    const QString wanted = QString::fromUtf8(action.data(), action.size());
    for (auto* item : m_actions) {
        if (item->property(actionProperty).toString() == wanted) {
            return item;
        }
    }
    return nullptr;
}

void WindowToolbar::validateItems() {
    // One pass: the items read one state.
    auto& validation = m_controller.validation();
    validation.beginValidationPass();
    for (auto* item : m_actions) {
        item->setEnabled(validation.validateToolbarItem(item->property(actionProperty).toString().toStdString()));
    }
    validation.endValidationPass();
}

void WindowToolbar::updatePrimaryColorButton() {
    if (!m_primaryColorButton) {
        return;
    }
    auto& tools = m_controller.tools();
    const auto& stack = tools.activeToolStack();
    m_primaryColorButton->setEnabled(!tools.isShowingModalToolGroup() && !stack.empty() &&
                                     stack.back()->selectedTool().supportsPrimaryColor());
}

void WindowToolbar::toolPrimaryColorDidChange(const qik::Tool& tool) {
    if (tool.primaryColor() && m_primaryColorButton) {
        m_primaryColorButton->setColor(*tool.primaryColor());
    }
}

void WindowToolbar::setColorSpace(const cg::ColorSpace& colorSpace) {
    if (m_primaryColorButton) {
        m_primaryColorButton->setColorSpace(colorSpace);
    }
}

} // namespace corvalo
