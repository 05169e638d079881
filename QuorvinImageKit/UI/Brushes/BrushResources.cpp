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
    m_splitView = new QSplitter(Qt::Horizontal, this);
    m_splitView->setObjectName(
        QString::fromUtf8(splitViewAutosaveName.data(), static_cast<qsizetype>(splitViewAutosaveName.size())));
    m_splitView->setChildrenCollapsible(false);
    layout->addWidget(m_splitView);

    m_selectionPanel = new RessourcePickerViewController(
        BrushManager::shared(), [this](const std::string& identifier) { showBrush(identifier); }, m_splitView);
    m_selectionPanel->setObjectName("brushSelectionPanel");
    BrushPickerTableCellView::install(m_selectionPanel->ressourcePickerController());
    m_selectionPanel->setMinimumWidth(minimumPanelWidth);

    m_editingPanel = new QWidget(m_splitView);
    m_editingPanel->setObjectName("brushEditingPanel");
    m_editingPanel->setMinimumWidth(minimumPanelWidth);
    auto* column = new QVBoxLayout(m_editingPanel);
    m_nameLabel = new QLabel(m_editingPanel);
    m_nameLabel->setObjectName("brushNameLabel");
    m_nameLabel->setAlignment(Qt::AlignCenter);
    QFont font = m_nameLabel->font();
    font.setBold(true);
    m_nameLabel->setFont(font);
    m_tipPreview = new BrushTipPreviewView(m_editingPanel);
    m_tipPreview->setObjectName("brushTipPreview");
    m_tipPreview->setMinimumSize(96, 96);
    m_strokePreview = new BrushStrokePreviewView(m_editingPanel);
    m_strokePreview->setObjectName("brushStrokePreview");
    m_strokePreview->setMinimumSize(180, 72);
    column->addWidget(m_nameLabel);
    column->addWidget(m_tipPreview, 2);
    column->addWidget(m_strokePreview, 1);
    column->addStretch(0);

    m_splitView->addWidget(m_selectionPanel);
    m_splitView->addWidget(m_editingPanel);
    m_splitView->setStretchFactor(0, 1);
    m_splitView->setStretchFactor(1, 1);
    QSettings settings;
    if (const QByteArray state = settings.value(m_splitView->objectName()).toByteArray(); !state.isEmpty()) {
        m_splitView->restoreState(state);
    }
    connect(m_splitView, &QSplitter::splitterMoved, this, [this] { saveDivider(); });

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
    settings.setValue(m_splitView->objectName(), m_splitView->saveState());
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
    m_nameLabel->setText(QString::fromStdString(brush->localizedName()));
    m_tipPreview->setBrush(*brush);
    m_strokePreview->setBrush(*brush);
}

void BrushResourcesController::refresh() {
    if (!m_shownIdentifier) {
        return;
    }
    if (!BrushManager::shared().containsRessource(*m_shownIdentifier)) {
        m_shownIdentifier.reset();
        m_nameLabel->clear();
        return;
    }
    showBrush(*m_shownIdentifier);
}

} // namespace qik::ui
