#include "QuorvinImageKit/UI/Brushes/BrushResources.hpp"

#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPresetButton.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPreviews.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerViewController.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

namespace qik::ui {

BrushResourcesMenu::BrushResourcesMenu(const QString& title, QWidget* parent) : RessourcesMenu(title, parent) {
    setObjectName("contextMenuBrushMenu");
    setRessourcesManager(&BrushManager::shared());
    observeRessourcesManager();
    rebuildItems();
}

BrushResourcesController::BrushResourcesController(QWidget* parent) : QWidget(parent) {
    setObjectName("BrushResourcesController");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_ui.splitView = new QSplitter(Qt::Horizontal, this);
    m_ui.splitView->setObjectName(
        QString::fromUtf8(splitViewAutosaveName.data(), static_cast<qsizetype>(splitViewAutosaveName.size())));
    m_ui.splitView->setChildrenCollapsible(false);
    layout->addWidget(m_ui.splitView);

    m_ui.brushSelectionPanel = new RessourcePickerViewController(
        BrushManager::shared(), [this](const std::string& identifier) { showBrush(identifier); }, m_ui.splitView);
    m_ui.brushSelectionPanel->setObjectName("brushSelectionPanel");
    BrushPickerTableCellView::install(m_ui.brushSelectionPanel->ressourcePickerController());
    m_ui.brushSelectionPanel->setMinimumWidth(minimumPanelWidth);

    m_ui.brushEditingPanel = new QWidget(m_ui.splitView);
    m_ui.brushEditingPanel->setObjectName("brushEditingPanel");
    m_ui.brushEditingPanel->setMinimumWidth(minimumPanelWidth);
    auto* column = new QVBoxLayout(m_ui.brushEditingPanel);
    m_ui.brushNameLabel = new QLabel(m_ui.brushEditingPanel);
    m_ui.brushNameLabel->setObjectName("brushNameLabel");
    m_ui.brushNameLabel->setAlignment(Qt::AlignCenter);
    QFont font = m_ui.brushNameLabel->font();
    font.setBold(true);
    m_ui.brushNameLabel->setFont(font);
    m_ui.brushTipPreview = new BrushTipPreviewView(m_ui.brushEditingPanel);
    m_ui.brushTipPreview->setObjectName("brushTipPreview");
    m_ui.brushTipPreview->setMinimumSize(96, 96);
    m_ui.brushStrokePreview = new BrushStrokePreviewView(m_ui.brushEditingPanel);
    m_ui.brushStrokePreview->setObjectName("brushStrokePreview");
    m_ui.brushStrokePreview->setMinimumSize(180, 72);
    column->addWidget(m_ui.brushNameLabel);
    column->addWidget(m_ui.brushTipPreview, 2);
    column->addWidget(m_ui.brushStrokePreview, 1);
    column->addStretch(0);

    m_ui.splitView->addWidget(m_ui.brushSelectionPanel);
    m_ui.splitView->addWidget(m_ui.brushEditingPanel);
    m_ui.splitView->setStretchFactor(0, 1);
    m_ui.splitView->setStretchFactor(1, 1);
    QSettings settings;
    if (const QByteArray state = settings.value(m_ui.splitView->objectName()).toByteArray(); !state.isEmpty()) {
        m_ui.splitView->restoreState(state);
    }
    connect(m_ui.splitView, &QSplitter::splitterMoved, this, [this] { saveDivider(); });

    // A rename, edit or deletion in the library shows at once.
    m_token = fnd::NotificationCenter::defaultCenter().addObserver(kRessourcesManagerDidChangeNotification,
                                                                   BrushManager::shared().notificationObject(),
                                                                   [this](const fnd::Notification&) { refresh(); });
    showBrush(std::string(kDefaultBrushIdentifier));
}

BrushResourcesController::~BrushResourcesController() {
    if (m_token.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
    }
}

void BrushResourcesController::saveDivider() const {
    QSettings settings;
    settings.setValue(m_ui.splitView->objectName(), m_ui.splitView->saveState());
}

void BrushResourcesController::showBrush(const std::string& identifier) {
    std::shared_ptr<const Brush> brush;
    try {
        brush = std::dynamic_pointer_cast<const Brush>(BrushManager::shared().ressource(identifier));
    } catch (const std::exception&) {
        return;
    }
    if (!brush) {
        return;
    }
    m_shownIdentifier = identifier;
    m_ui.brushNameLabel->setText(QString::fromStdString(brush->localizedName()));
    m_ui.brushTipPreview->setBrush(*brush);
    m_ui.brushStrokePreview->setBrush(*brush);
}

void BrushResourcesController::refresh() {
    if (!m_shownIdentifier) {
        return;
    }
    if (!BrushManager::shared().containsRessource(*m_shownIdentifier)) {
        m_shownIdentifier.reset();
        m_ui.brushNameLabel->clear();
        return;
    }
    showBrush(*m_shownIdentifier);
}

} // namespace qik::ui
