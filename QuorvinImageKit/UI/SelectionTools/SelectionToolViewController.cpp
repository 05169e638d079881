/*
 * Builds and runs the options panel shared by the selection tools: a mode control at the top and a
 * row of feature commands at the bottom. A choice in the control or the context menu goes through
 * updateMode into the window's tools context. The context's notification then brings the change
 * back, one main-queue task later, to updateControlsFromTool, so the widgets show what the context
 * holds rather than what was clicked. Commands go through runCommand to the tool, and the runner
 * installed by installSelectFeatureRunner puts their segmentation under a progress dialog.
 */
#include "QuorvinImageKit/UI/SelectionTools/SelectionToolViewController.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/SelectionMode.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationCancellation.hpp"
#include "QuorvinImageKit/Tools/ToolsContext.hpp"
#include "QuorvinToolKit/UI/Progress/RunWithProgressDialog.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <exception>

namespace qik::ui {
namespace {

QString selectionText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

} // namespace

// Observes only the tools context of the controller the tool has now, so other windows' mode
// changes don't arrive. Without a tool or controller nothing is observed, and the panel changes
// only when updateControlsFromTool is called.
SelectionToolViewController::SelectionToolViewController(const std::shared_ptr<SelectionTool>& tool)
    : ToolOptionsViewController(tool) {
    const auto controller = tool ? tool->imageDocumentController() : nullptr;
    if (controller) {
        // A weak reference, so the handler doesn't keep the flag alive; m_alive must stay its only
        // lasting owner.
        std::weak_ptr<bool> alive = m_alive;
        m_modeObservation = fnd::NotificationCenter::defaultCenter().addObserver(
            ToolsContext::selectModeDidChangeNotification, &controller->toolsContext(),
            [this, alive](const fnd::Notification&) {
                if (alive.lock()) {
                    selectModeDidChange();
                }
            });
    }
}

SelectionToolViewController::~SelectionToolViewController() {
    // Expires the flag first: a task already queued by selectModeDidChange can't be recalled by
    // removing the observer, and would otherwise call into a destroyed object.
    m_alive.reset();
    fnd::NotificationCenter::defaultCenter().removeObserver(m_modeObservation);
}

std::shared_ptr<SelectionTool> SelectionToolViewController::selectionTool() const {
    return std::dynamic_pointer_cast<SelectionTool>(tool());
}

// Relies on the base panel having a QVBoxLayout with the header at index 0 and a stretch last. A
// subclass extends the result in the same way, by inserting before that stretch.
QWidget* SelectionToolViewController::loadView() {
    QWidget* panel = ToolOptionsViewController::loadView();
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    // The mode heads the panel, right under the header; the declared options follow it.
    int at = 1;
    m_ui.modeButton = new SegmentedControl({{selectionText("New"), 0},
                                            {selectionText("Add"), 1},
                                            {selectionText("Subtract"), 2},
                                            {selectionText("Intersect"), 3}},
                                           SegmentedControl::Mode::selectOne, panel);
    m_ui.modeButton->setObjectName("modeButton");
    column->insertWidget(at++, m_ui.modeButton);
    m_ui.modeDescriptionLabel = new QLabel(panel);
    m_ui.modeDescriptionLabel->setObjectName("modeDescriptionLabel");
    column->insertWidget(at++, m_ui.modeDescriptionLabel);

    // Counted after the mode rows went in. With a header, two mode rows, two options and the
    // stretch, count is 6 and at is 5, so the commands take 5 to 8 and the stretch moves to 9.
    at = column->count() - 1; // before the closing stretch
    // Wraps each button in a holder of its own, so that viewDidLoad can hide a whole row. The
    // holder is handed back through the reference.
    const auto commandButton = [panel](std::string_view title, QWidget*& holder) {
        holder = new QWidget(panel);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        auto* button = new QPushButton(selectionText(title), holder);
        row->addWidget(button);
        return button;
    };
    // Kept local because these two rows are not hidden later; the panel owns them as their parent.
    QWidget* foregroundPanel = nullptr;
    QWidget* backgroundPanel = nullptr;
    m_ui.selectPersonsButton = commandButton("Select Persons", m_ui.selectPersonsPanel);
    m_ui.selectMainSubjectButton = commandButton("Select Main Subject", m_ui.selectMainSubjectPanel);
    m_ui.selectForegroundButton = commandButton("Select Foreground", foregroundPanel);
    m_ui.selectBackgroundButton = commandButton("Select Background", backgroundPanel);
    for (QWidget* holder : {m_ui.selectPersonsPanel, m_ui.selectMainSubjectPanel, foregroundPanel, backgroundPanel}) {
        column->insertWidget(at++, holder);
    }

    // With no segment selected the tag falls back to 0, the "New" segment.
    m_ui.modeButton->onAction = [this] { updateMode(m_ui.modeButton->selectedTag().value_or(0)); };
    connect(m_ui.selectPersonsButton, &QPushButton::clicked, this, [this] { selectPersons(); });
    connect(m_ui.selectMainSubjectButton, &QPushButton::clicked, this, [this] { selectMainSubject(); });
    connect(m_ui.selectForegroundButton, &QPushButton::clicked, this, [this] { selectForeground(); });
    connect(m_ui.selectBackgroundButton, &QPushButton::clicked, this, [this] { selectBackground(); });
    return panel;
}

void SelectionToolViewController::viewDidLoad() {
    ToolOptionsViewController::viewDidLoad();
    // Only what the installed segmentation can deliver is offered.
    const auto& services = segmentationServices();
    // Hides the holder, not the button, so no empty row stays in the column.
    m_ui.selectPersonsPanel->setHidden(!services.isAvailable(SelectableFeature::persons));
    m_ui.selectMainSubjectPanel->setHidden(!services.isAvailable(SelectableFeature::mainSubject));
}

// Builds the menu once. Which item is checked and enabled is settled each time it opens, so a mode
// changed elsewhere needs no rebuild.
void SelectionToolViewController::loadToolContextMenu() {
    auto menu = std::make_unique<QMenu>();
    static constexpr std::array<SelectionMode, 4> modes{SelectionMode::newSelection, SelectionMode::add,
                                                        SelectionMode::subtract, SelectionMode::intersect};
    for (const SelectionMode mode : modes) {
        auto* item = menu->addAction(QString::fromStdString(localizedName(mode)));
        item->setCheckable(true);
        item->setData(static_cast<int>(rawValue(mode)));
        item->setObjectName("updateMode:");
        const int tag = static_cast<int>(rawValue(mode));
        connect(item, &QAction::triggered, this, [this, tag] { updateMode(tag); });
    }
    // Taken before the menu is moved away below; the handler needs the pointer, and it can't run
    // after the menu it points to is gone.
    QMenu* raw = menu.get();
    connect(raw, &QMenu::aboutToShow, this, [this, raw] {
        for (QAction* item : raw->actions()) {
            item->setEnabled(validateMenuItem(item));
        }
    });
    setToolContextMenu(std::move(menu));
}

// Also sets the check mark, although it reads as a query. Returning false leaves the check as it
// was.
bool SelectionToolViewController::validateMenuItem(QAction* item) const {
    const auto t = selectionTool();
    const auto controller = t ? t->imageDocumentController() : nullptr;
    const auto page = t ? t->selectedPage() : nullptr;
    if (!controller || !page || item->objectName() != "updateMode:") {
        return false;
    }
    // setChecked emits toggled, not triggered, so this doesn't run updateMode again.
    item->setChecked(item->data().toInt() == static_cast<int>(rawValue(t->selectionMode())));
    return true;
}

// Leaves the widgets alone: the context's notification updates them. A tag that maps to no mode
// changes nothing.
void SelectionToolViewController::updateMode(int tag) {
    const auto t = selectionTool();
    const auto controller = t ? t->imageDocumentController() : nullptr;
    const auto page = controller ? controller->selectedPage() : nullptr;
    if (!page) {
        return;
    }
    const auto mode = selectionMode(tag);
    if (!mode) {
        return;
    }
    controller->toolsContext().setSelectionMode(page->identifier(), *mode);
}

void SelectionToolViewController::selectModeDidChange() {
    // After the posting code has finished.
    std::weak_ptr<bool> alive = m_alive;
    dispatch::mainQueue()->async([this, alive] {
        if (alive.lock()) {
            updateControlsFromTool();
        }
    });
}

void SelectionToolViewController::updateControlsFromTool() {
    ToolOptionsViewController::updateControlsFromTool();
    const auto t = selectionTool();
    // The button is null until loadView has run, and an update may come before that. Without a
    // page the last shown mode stays.
    if (!t || !t->selectedPage() || !m_ui.modeButton) {
        return;
    }
    const SelectionMode mode = t->selectionMode();
    m_ui.modeButton->selectSegment(static_cast<int>(rawValue(mode)));
    m_ui.modeDescriptionLabel->setText(QString::fromStdString(localizedName(mode)));
}

// Takes the command as a member pointer so that the four commands share one null check and one
// error path.
void SelectionToolViewController::runCommand(void (SelectionTool::*command)()) {
    const auto t = selectionTool();
    if (!t) {
        return;
    }
    // Nothing may escape from here, since the callers are Qt signal handlers, which must not
    // throw.
    try {
        ((*t).*command)();
    } catch (...) {
        presentError(std::current_exception());
    }
}

// The cast is unchecked: the tool passed in must be a SelectionTool.
std::unique_ptr<ToolViewController> makeSelectionToolViewController(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<SelectionToolViewController>(std::static_pointer_cast<SelectionTool>(tool));
}

void installSelectFeatureRunner() {
    SelectionTool::setSelectFeatureRunner([](SelectFeatureTask task) {
        // Shared because both callbacks below need the task: one runs its operation, the other
        // reports on the same task afterwards.
        auto shared = std::make_shared<SelectFeatureTask>(std::move(task));
        qtk::ui::runWithProgressDialog<std::function<void()>>(
            shared->window, shared->label,
            [shared](qtk::ProgressIndicator& progress, const qtk::CancellationToken& token) {
                // The segmentation runs here, off the main thread, so that the dialog's
                // Cancel answers while it runs; its mask is applied on the main thread.
                const SegmentationProgressScope reporting(progress);
                // Returns a function rather than a result: the work that must happen on the main
                // thread, called by the completion below. The progress scope covers the whole
                // operation.
                return shared->operation(token);
            },
            [shared](qtk::ui::ProgressOutcome<std::function<void()>> outcome) {
                // Null when the operation succeeded, otherwise what it failed with.
                std::exception_ptr failure = outcome ? nullptr : outcome.error();
                if (outcome) {
                    // Applying the result can throw as well; that failure takes the same path as
                    // one from the segmentation.
                    try {
                        (*outcome)();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }
                // Called on success too, with a null failure.
                SelectionTool::reportSelectFeatureFailure(*shared, failure);
            });
    });
}

} // namespace qik::ui
