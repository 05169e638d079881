/*
 * Builds the picker's widgets, ties its two table controllers to one library, and wraps the picker
 * in a popup frame. The picker holds the shared state: search terms and the show-hidden flag are
 * copied into both controllers, and each must then reload to apply them. Scrolling the item table
 * moves the selection in the groups table, while picks go straight from the item controller to the
 * owner's callback. The popup sets the window for sheets before it places and shows itself.
 */
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerViewController.hpp"

#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceGroupDialog.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceGroupsTableController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerTableController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerTableView.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceSheets_p.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qik::ui {

// Members initialise in declaration order, so both tables exist before their controllers, and the
// item controller before the groups controller that takes it. The tables start without a parent
// and are owned by the splitter once added to it.
RessourcePickerViewController::RessourcePickerViewController(AnyRessouresManager& ressourcesManager,
                                                             SelectionCallback didSelectRessourceCallback,
                                                             QWidget* parent)
    : QWidget(parent), m_ressourcesManager(ressourcesManager),
      m_didSelectRessourceCallback(std::move(didSelectRessourceCallback)), m_ui{new QLineEdit(this),
                                                                                new QToolButton(this)},
      m_groupsTable(new QListView), m_itemsTable(new RessourcePickerTableView),
      m_itemsController(new RessourcePickerTableController(*m_itemsTable, this)),
      m_groupsController(new RessourceGroupsTableController(*m_groupsTable, m_itemsController, this)) {
    setObjectName("ressourcePicker");
    m_ui.searchField->setObjectName("searchField");
    m_ui.searchField->setPlaceholderText(ressourceText("Search"));
    m_ui.searchField->setClearButtonEnabled(true);
    m_ui.newGroupButton->setObjectName("newGroupButton");
    m_ui.newGroupButton->setText("+");
    m_ui.newGroupButton->setToolTip(ressourceText("New Group…"));
    m_groupsTable->setObjectName("ressourceGroupsTable");
    m_itemsTable->setObjectName("ressourceItemsTable");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* top = new QHBoxLayout;
    top->addWidget(m_ui.searchField, 1);
    top->addWidget(m_ui.newGroupButton);
    layout->addLayout(top);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_groupsTable);
    splitter->addWidget(m_itemsTable);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 5);
    splitter->setSizes({150, 330});
    layout->addWidget(splitter, 1);
    resize(520, 380);

    // The hooks are set before either controller receives the library, so they are already in
    // place if loading calls them. The selection callback is assigned last and is therefore still
    // empty while the library is being handed over.
    const auto host = [this] { return sheetHostWindow(); };
    m_groupsController->sheetHost = host;
    m_itemsController->sheetHost = host;
    m_groupsController->toggleIsShowingHidden = [this] { toggleIsShowingHidden(); };
    m_itemsController->toggleIsShowingHidden = [this] { toggleIsShowingHidden(); };
    m_itemsController->didScroll = [this] { m_groupsController->selectTopVisibleGroup(); };
    m_itemsController->setRessourcesManager(&m_ressourcesManager);
    m_groupsController->setRessourcesManager(&m_ressourcesManager);
    m_itemsController->selectRessourceCallback = m_didSelectRessourceCallback;

    connect(m_ui.searchField, &QLineEdit::textChanged, this,
            [this](const QString& text) { searchFieldDidChange(text); });
    connect(m_ui.newGroupButton, &QToolButton::clicked, this, [this] { newGroup(); });
}

RessourcePickerViewController::~RessourcePickerViewController() = default;

// The host is held in a QPointer, which becomes null when that window is destroyed, so the picker
// then falls back to the window found from itself. The qualified call is needed because this
// method hides the free function of the same name.
QWidget* RessourcePickerViewController::sheetHostWindow() const {
    if (m_sheetHost) {
        return m_sheetHost;
    }
    return qik::ui::sheetHostWindow(const_cast<RessourcePickerViewController*>(this));
}

// For example, "  soft   blue " gives "soft" and "blue"; blank text gives an empty list. Pieces
// are stored as UTF-8 and keep their case.
std::vector<std::string> RessourcePickerViewController::searchTerms(const QString& text) {
    std::vector<std::string> terms;
    for (const QString& piece : text.split(QRegularExpression(R"(\s+)"), Qt::SkipEmptyParts)) {
        terms.push_back(piece.toStdString());
    }
    return terms;
}

// Each controller gets its terms before its own reload, since a reload in the other order would
// filter by the previous text.
void RessourcePickerViewController::searchFieldDidChange(const QString& text) {
    const std::vector<std::string> terms = searchTerms(text);
    m_groupsController->searchTerms = terms;
    m_groupsController->reload();
    m_itemsController->searchTerms = terms;
    m_itemsController->reload();
}

// The picker's flag is the master copy: either table's menu ends up here, and both controllers are
// overwritten with the same value, so they can't drift apart.
void RessourcePickerViewController::toggleIsShowingHidden() {
    m_isShowingHidden = !m_isShowingHidden;
    m_groupsController->isShowingHidden = m_isShowingHidden;
    m_itemsController->isShowingHidden = m_isShowingHidden;
    m_groupsController->reload();
    m_itemsController->reload();
}

void RessourcePickerViewController::newGroup() {
    QWidget* host = sheetHostWindow();
    if (!host) {
        return;
    }
    auto* dialog = new NewRessourceGroupDialog;
    // The callback captures the library and the dialog but not the picker, so it doesn't depend on
    // the picker still existing when the sheet ends. The library must still be alive then.
    AnyRessouresManager* library = &m_ressourcesManager;
    dialog->beginSheet(host, [library, dialog](int response) {
        // Any response but OK leaves the library untouched.
        if (response != NewRessourceGroupDialog::kOkResponse) {
            return;
        }
        try {
            (void)library->addCustomRessourceGroup(dialog->textField()->text().toStdString());
        } catch (const std::exception&) {
            // The group simply does not appear.
        }
    });
}

RessourcePickerPopover::RessourcePickerPopover(
    AnyRessouresManager& ressourcesManager, RessourcePickerViewController::SelectionCallback didSelectRessourceCallback,
    QWidget* owner)
    : QFrame(owner, Qt::Popup),
      m_picker(new RessourcePickerViewController(ressourcesManager, std::move(didSelectRessourceCallback), this)) {
    setObjectName("ressourcePickerPopover");
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_picker);
    // The frame takes the picker's initial 520 by 380, which showRelativeTo uses to centre the
    // popup and decide whether it fits above.
    resize(m_picker->size());
}

// All placement is in global coordinates. With the anchor area's top left at (600, 500), 40 wide,
// and a popup of 520 by 380, it starts at x 600 + 20 - 260 = 360 and y 500 - 380 = 120. With the
// top at 300, y would be -80, above a screen area starting at 0, so the popup goes just under the
// anchor instead.
void RessourcePickerPopover::showRelativeTo(QWidget* anchor, const QRect& anchorRect) {
    m_picker->setSheetHostWindow(qik::ui::sheetHostWindow(anchor));
    const QPoint topLeft = anchor->mapToGlobal(anchorRect.topLeft());
    const QPoint bottomLeft = anchor->mapToGlobal(anchorRect.bottomLeft());
    QPoint at(topLeft.x() + anchorRect.width() / 2 - width() / 2, topLeft.y() - height());
    const QScreen* screen = anchor->screen();
    // Without a screen the rectangle is invalid, and both corrections below are skipped.
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (available.isValid() && at.y() < available.top()) {
        at.setY(bottomLeft.y() + 1);
    }
    if (available.isValid()) {
        // On an area from 0 to 1919, a 520-wide popup can start at 1399 at most. If the area is
        // narrower than the popup, the upper bound is raised to the left edge, which keeps the
        // clamp valid and the popup's left side visible.
        at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() - width())));
    }
    move(at);
    show();
    // Focus goes to the search field at each showing, so typing filters at once.
    m_picker->ui().searchField->setFocus();
}

} // namespace qik::ui
