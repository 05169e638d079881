#include "QuorvinImageKit/UI/Tools/MoveToolViewController.hpp"

#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageAligning.hpp"
#include "QuorvinImageKit/Page/PageDistributing.hpp"
#include "QuorvinImageKit/UI/Tools/WindowActions.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qik::ui {
namespace {

QString moveText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

using Mode = MoveTool::AutoSelectMode;

} // namespace

MoveToolViewController::MoveToolViewController(const std::shared_ptr<MoveTool>& tool) : ToolViewController(tool) {}

std::shared_ptr<MoveTool> MoveToolViewController::moveTool() const {
    return std::dynamic_pointer_cast<MoveTool>(tool());
}

QWidget* MoveToolViewController::loadView() {
    QWidget* panel = ToolViewController::loadView();
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    int at = column->count() - 1; // before the closing stretch

    auto* autoRow = new QHBoxLayout;
    m_ui.autoSelectCheckbox = new QCheckBox(moveText("Auto-Select"), panel);
    m_ui.autoSelectPopupButton = new QComboBox(panel);
    m_ui.autoSelectPopupButton->addItem(moveText("Layer"), 0);
    m_ui.autoSelectPopupButton->addItem(moveText("Group"), 1);
    autoRow->addWidget(m_ui.autoSelectCheckbox);
    autoRow->addWidget(m_ui.autoSelectPopupButton);
    column->insertLayout(at++, autoRow);
    m_ui.showFrameCheckbox = new QCheckBox(moveText("Show Frame"), panel);
    column->insertWidget(at++, m_ui.showFrameCheckbox);

    auto* nudgeRow = new QHBoxLayout;
    m_ui.moveAmountTextField = new QLineEdit(panel);
    // Digits and a sign only: 0, −5 and 40000 must arrive to be refused audibly.
    m_ui.moveAmountTextField->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), m_ui.moveAmountTextField));
    // Arrows need a square, not a text button's width: the row must fit the sidebar.
    const auto arrow = [panel](const QString& text) {
        auto* button = new QToolButton(panel);
        button->setText(text);
        return button;
    };
    m_ui.moveLeftButton = arrow(QStringLiteral("←"));
    m_ui.moveRightButton = arrow(QStringLiteral("→"));
    m_ui.moveUpButton = arrow(QStringLiteral("↑"));
    m_ui.moveDownButton = arrow(QStringLiteral("↓"));
    nudgeRow->addWidget(new QLabel(moveText("Move by"), panel));
    nudgeRow->addWidget(m_ui.moveAmountTextField);
    for (auto* b : {m_ui.moveLeftButton, m_ui.moveRightButton, m_ui.moveUpButton, m_ui.moveDownButton}) {
        nudgeRow->addWidget(b);
    }
    column->insertLayout(at++, nudgeRow);

    static constexpr std::array<std::string_view, 6> alignTitles{"Left", "Center", "Right", "Top", "Middle", "Bottom"};
    static constexpr std::array<std::string_view, 8> distributeTitles{
        "Horizontal Gaps", "Left Edges",   "Horizontal Centers", "Right Edges",
        "Vertical Gaps",   "Bottom Edges", "Vertical Centers",   "Top Edges"};
    // Two grids: the wide distribute titles must not widen the align buttons' columns too,
    // or the three of them no longer fit the sidebar.
    auto* alignGrid = new QGridLayout;
    alignGrid->addWidget(new QLabel(moveText("Align"), panel), 0, 0, 1, 3);
    for (std::size_t i = 0; i < alignTitles.size(); ++i) {
        m_ui.alignButtons[i] = new QPushButton(moveText(alignTitles[i]), panel);
        alignGrid->addWidget(m_ui.alignButtons[i], 1 + static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
    auto* distributeGrid = new QGridLayout;
    distributeGrid->addWidget(new QLabel(moveText("Distribute"), panel), 0, 0, 1, 2);
    for (std::size_t i = 0; i < distributeTitles.size(); ++i) {
        m_ui.distributeButtons[i] = new QPushButton(moveText(distributeTitles[i]), panel);
        distributeGrid->addWidget(m_ui.distributeButtons[i], 1 + static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    for (auto* grid : {alignGrid, distributeGrid}) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            grid->setColumnStretch(c, 1);
        }
    }
    column->insertLayout(at++, alignGrid);
    column->insertLayout(at, distributeGrid);

    connect(m_ui.autoSelectCheckbox, &QCheckBox::clicked, this, [this] { toggleAutoSelect(); });
    connect(m_ui.autoSelectPopupButton, &QComboBox::activated, this, [this] { updateAutoSelectModeFromPopup(); });
    connect(m_ui.showFrameCheckbox, &QCheckBox::clicked, this, [this] { toggleShowFrame(); });
    connect(m_ui.moveLeftButton, &QToolButton::clicked, this, [this] { moveItemsLeft(); });
    connect(m_ui.moveRightButton, &QToolButton::clicked, this, [this] { moveItemsRight(); });
    connect(m_ui.moveUpButton, &QToolButton::clicked, this, [this] { moveItemsUp(); });
    connect(m_ui.moveDownButton, &QToolButton::clicked, this, [this] { moveItemsDown(); });
    const auto send = [this](std::string_view action) {
        const auto t = tool();
        const auto controller = t ? t->imageDocumentController() : nullptr;
        if (!performWindowAction(controller ? controller->window() : nullptr, action)) {
            systemBeep();
        }
    };
    for (std::size_t i = 0; i < alignActions.size(); ++i) {
        connect(m_ui.alignButtons[i], &QPushButton::clicked, this, [send, i] { send(alignActions[i]); });
    }
    for (std::size_t i = 0; i < distributeActions.size(); ++i) {
        connect(m_ui.distributeButtons[i], &QPushButton::clicked, this, [send, i] { send(distributeActions[i]); });
    }
    return panel;
}

void MoveToolViewController::viewDidLoad() {
    ToolViewController::viewDidLoad();
    if (const auto t = moveTool()) {
        fnd::plist::Dictionary registered;
        registered.set(std::string(MoveTool::steppingAmountKey), fnd::plist::Value(std::int64_t{1}));
        t->defaults().registerDefaults(registered);
        m_ui.moveAmountTextField->setText(QString::number(t->defaults().integer(MoveTool::steppingAmountKey)));
    }
}

void MoveToolViewController::loadToolContextMenu() {
    auto menu = std::make_unique<QMenu>();
    auto* frame = menu->addAction(moveText("Show Frame"));
    frame->setCheckable(true);
    connect(frame, &QAction::triggered, this, [this] { toggleShowFrame(); });
    menu->addSeparator();
    const std::array<std::string_view, 3> titles{"No Auto-Select", "Auto-Select Layer", "Auto-Select Group"};
    std::array<QAction*, 3> modes{};
    for (int tag = 0; tag < 3; ++tag) {
        modes[static_cast<std::size_t>(tag)] = menu->addAction(moveText(titles[static_cast<std::size_t>(tag)]));
        modes[static_cast<std::size_t>(tag)]->setCheckable(true);
        modes[static_cast<std::size_t>(tag)]->setData(tag);
        connect(modes[static_cast<std::size_t>(tag)], &QAction::triggered, this,
                [this, tag] { updateAutoSelectMode(tag); });
    }
    // Checked states follow the tool each time the menu opens.
    QMenu* raw = menu.get();
    connect(raw, &QMenu::aboutToShow, this, [this, frame, modes] {
        const auto t = moveTool();
        if (!t) {
            return;
        }
        frame->setChecked(t->isShowingFrame());
        for (int tag = 0; tag < 3; ++tag) {
            modes[static_cast<std::size_t>(tag)]->setChecked(static_cast<int>(t->autoSelectMode()) == tag);
        }
    });
    setToolContextMenu(std::move(menu));
}

void MoveToolViewController::updateControlsFromTool() {
    ToolViewController::updateControlsFromTool();
    const auto t = moveTool();
    const auto page = t ? t->selectedPage() : nullptr;
    if (!t || !page || !m_ui.autoSelectCheckbox) {
        return;
    }
    const auto controller = t->imageDocumentController();
    const Page::MovableItems items = controller ? controller->selectedItems(false) : Page::MovableItems{};
    const bool allMovable = std::ranges::all_of(items, [](const auto& item) { return item->canBeMoved(); });
    const bool locked = std::ranges::any_of(items, [](const auto& item) {
        const auto* lockable = dynamic_cast<const EditingLockable*>(item.get());
        return lockable && lockable->locks().containsAny(EditingLocks::positionLocked | EditingLocks::editingLocked);
    });
    if (auto* indicator = panelUi().toolTargetIndicator.data();
        indicator && indicator->isDrawingLockedBadge() != locked) {
        indicator->setDrawingLockedBadge(locked);
        indicator->update();
    }
    const Mode mode = t->autoSelectMode();
    m_ui.autoSelectCheckbox->setChecked(mode != Mode::none);
    m_ui.autoSelectPopupButton->setEnabled(mode != Mode::none);
    if (mode != Mode::none) {
        m_ui.autoSelectPopupButton->setCurrentIndex(m_ui.autoSelectPopupButton->findData(mode == Mode::layer ? 0 : 1));
    }
    m_ui.showFrameCheckbox->setChecked(t->isShowingFrame());
    const bool nudges = !items.empty() && allMovable;
    for (auto* b : {m_ui.moveRightButton, m_ui.moveLeftButton, m_ui.moveUpButton, m_ui.moveDownButton}) {
        b->setEnabled(nudges);
    }
    const std::array<bool (*)(const Page&, const Page::MovableItems&), 6> aligns{
        canAlignLeft, canAlignHorizontalCenter, canAlignRight, canAlignTop, canAlignVerticalCenter, canAlignBottom};
    for (std::size_t i = 0; i < aligns.size(); ++i) {
        m_ui.alignButtons[i]->setEnabled(aligns[i](*page, items));
    }
    Page::Layers layers;
    for (const auto& item : items) {
        if (auto layer = std::dynamic_pointer_cast<ImageLayer>(item)) {
            layers.push_back(std::move(layer));
        }
    }
    const std::array<bool (*)(const Page&, const Page::Layers&), 8> distributes{
        canDistributeHorizontalGaps, canDistributeLeftEdges,   canDistributeHorizontalCenters, canDistributeRightEdges,
        canDistributeVerticalGaps,   canDistributeBottomEdges, canDistributeVerticalCenters,   canDistributeTopEdges};
    for (std::size_t i = 0; i < distributes.size(); ++i) {
        m_ui.distributeButtons[i]->setEnabled(distributes[i](*page, layers));
    }
}

void MoveToolViewController::toggleShowFrame() {
    if (const auto t = moveTool()) {
        t->setShowingFrame(!t->isShowingFrame());
    }
}

void MoveToolViewController::toggleAutoSelect() {
    const auto t = moveTool();
    if (!t) {
        return;
    }
    if (!m_ui.autoSelectCheckbox->isChecked()) {
        t->setAutoSelectMode(Mode::none);
        return;
    }
    const int tag = m_ui.autoSelectPopupButton->currentData().toInt();
    if (tag == 0 || tag == 1) {
        t->setAutoSelectMode(tag == 0 ? Mode::layer : Mode::group);
    }
}

void MoveToolViewController::updateAutoSelectModeFromPopup() {
    const auto t = moveTool();
    const int tag = m_ui.autoSelectPopupButton->currentData().toInt();
    if (t && (tag == 0 || tag == 1)) {
        t->setAutoSelectMode(tag == 0 ? Mode::layer : Mode::group);
    }
}

void MoveToolViewController::updateAutoSelectMode(int menuTag) {
    const auto t = moveTool();
    if (t && menuTag >= 0 && menuTag <= 2) {
        t->setAutoSelectMode(static_cast<Mode>(menuTag));
    }
}

void MoveToolViewController::nudge(int x, int y) {
    const auto t = moveTool();
    if (!t) {
        return;
    }
    bool ok = false;
    const qlonglong amount = m_ui.moveAmountTextField->text().toLongLong(&ok);
    const std::int64_t limit = x != 0 ? Page::maxSize.width : Page::maxSize.height;
    if (!ok || amount < 1 || amount > limit) {
        m_ui.moveAmountTextField->setText(QStringLiteral("1"));
        systemBeep();
        return;
    }
    t->defaults().set(MoveTool::steppingAmountKey, fnd::plist::Value(static_cast<std::int64_t>(amount)));
    t->moveSelectedItems(x * amount, y * amount);
}

} // namespace qik::ui
