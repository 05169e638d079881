#include "CorvaloApp/LayerPanel/LayerSectionCellView.hpp"

#include "CorvaloApp/LayerPanel/PointerTracking.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include <QHBoxLayout>
#include <QToolButton>
#include <QTreeView>

namespace corvalo {

// ---- Section header

LayerSectionCellView::LayerSectionCellView(QTreeView& outline, const QModelIndex& section, ExpansionSetter setExpanded,
                                           QWidget* parent)
    : QWidget(parent), m_outline(&outline), m_section(section), m_setExpanded(std::move(setExpanded)),
      m_showHideButton(new QToolButton(this)) {
    setObjectName("LayerTableSectionHeader");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 4);
    layout->addStretch();
    m_showHideButton->setObjectName("showHideButton");
    m_showHideButton->setAutoRaise(true);
    layout->addWidget(m_showHideButton, 0, Qt::AlignBottom);
    QObject::connect(m_showHideButton, &QToolButton::clicked, this, [this] { toggleLayerSection(); });
    hideButtons();
}

void LayerSectionCellView::updateTitle() {
    if (!m_outline || !m_section.isValid()) {
        return;
    }
    m_showHideButton->setText(QString::fromStdString(
        m_outline->isExpanded(m_section) ? fnd::localizedString("Hide", "Show/Hide button 'Hide' title")
                                         : fnd::localizedString("Show", "Show/Hide button 'Show' title")));
}

void LayerSectionCellView::toggleLayerSection() {
    if (!m_outline || !m_section.isValid()) {
        return;
    }
    const bool expand = !m_outline->isExpanded(m_section);
    if (m_setExpanded) {
        m_setExpanded(m_section, expand);
    } else {
        m_outline->setExpanded(m_section, expand);
    }
    updateTitle();
}

void LayerSectionCellView::showButtons() {
    updateTitle();
    for (auto* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        button->show();
    }
}

void LayerSectionCellView::hideButtons() {
    for (auto* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        button->hide();
    }
}

void LayerSectionCellView::updateHover() {
    if (pointerIsInside(*this)) {
        showButtons();
    } else {
        hideButtons();
    }
}

void LayerSectionCellView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    showButtons();
}

void LayerSectionCellView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hideButtons();
}

void LayerSectionCellView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateHover();
}

// ---- Page background

LayerTableBackgroundCellView::LayerTableBackgroundCellView(QWidget* parent)
    : QWidget(parent), m_colorButton(new qik::ui::ColorButton(this)) {
    setObjectName("LayerTableBackgroundCell");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addStretch();
    m_colorButton->setObjectName("colorButton");
    layout->addWidget(m_colorButton);
    m_colorButton->hide();
}

LayerTableBackgroundCellView::~LayerTableBackgroundCellView() { stopObserving(); }

void LayerTableBackgroundCellView::stopObserving() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : m_observations) {
        center.removeObserver(token);
    }
    m_observations.clear();
}

void LayerTableBackgroundCellView::setObjectValue(const std::shared_ptr<qik::Page>& page) {
    stopObserving();
    m_page = page;
    if (!page) {
        return;
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    const void* sender = page->notificationObject();
    // The page is held weakly here: a notice after it went reaches nothing.
    const std::weak_ptr<qik::Page> weak = page;
    m_observations.push_back(center.addObserver(
        qik::ui::ColorButton::colorDidChangeNotification, m_colorButton,
        [weak](const fnd::Notification& n) {
            if (const auto target = weak.lock()) {
                target->takeCustomBackgroundColorFromNotification(n);
            }
        },
        this));
    m_observations.push_back(center.addObserver(
        qik::pageBackgroundTypeDidChangeNotification, sender,
        [this](const fnd::Notification&) {
            QPointer<LayerTableBackgroundCellView> guard(this);
            QMetaObject::invokeMethod(
                this,
                [guard] {
                    if (guard) {
                        guard->refresh();
                    }
                },
                Qt::QueuedConnection);
        },
        this));
    auto* button = m_colorButton;
    m_observations.push_back(center.addObserver(
        qik::pageCustomBackgroundColorDidChangeNotification, sender,
        [button](const fnd::Notification& n) { button->takeColorFromNotification(n); }, this));
    m_observations.push_back(center.addObserver(
        qik::pageColorSpaceDidChangeNotification, sender,
        [button](const fnd::Notification& n) { button->takeColorSpaceFromNotification(n); }, this));
    m_observations.push_back(center.addObserver(
        qik::pageBitDepthDidChangeNotification, sender,
        [button](const fnd::Notification& n) { button->takeBitDepthFromNotification(n); }, this));
    refresh();
}

void LayerTableBackgroundCellView::refresh() {
    const auto page = m_page.lock();
    if (!page) {
        return;
    }
    // The page hears its own colour back and, it being the same, records nothing.
    m_colorButton->setColorSpace(page->colorSpace());
    m_colorButton->setColor(page->customBackgroundColor());
    m_colorButton->setVisible(page->backgroundType() == qik::PageBackground::customColor);
}

} // namespace corvalo
