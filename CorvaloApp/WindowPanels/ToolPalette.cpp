/*
 * Builds one row per tool in a popup and keeps a single mark on the chosen row. A left press on a
 * row goes to the popup's selectItem, which passes the tool's name to the group and then sets the
 * selected state of each row, and the row redraws itself from that. Rows and popup hold tools and
 * group by weak pointers and lock them at each use, so a tool that has gone leaves a row without
 * an icon whose press does nothing.
 */
#include "CorvaloApp/WindowPanels/ToolPalette.hpp"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalo {

QImage templateImage(const QImage& icon, const QColor& color) {
    QImage result = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    // SourceIn keeps the colour only where the icon already has alpha: a pixel at alpha 128 gets
    // an opaque colour at alpha 128, and a clear pixel stays clear. An icon without transparency
    // becomes a solid block.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

ToolSelectionItem::ToolSelectionItem(ToolSelectionViewController& owner, std::weak_ptr<PaletteTool> tool,
                                     QWidget* parent)
    : QWidget(parent), m_owner(owner), m_tool(std::move(tool)), m_box(new QFrame(this)), m_image(new QLabel(m_box)),
      m_name(new QLabel(m_box)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_box);
    auto* layout = new QHBoxLayout(m_box);
    layout->setContentsMargins(6, 3, 10, 3);
    m_image->setFixedSize(24, 24);
    m_image->setScaledContents(true);
    layout->addWidget(m_image);
    layout->addWidget(m_name, 1);
    // Without this the box would not paint the Window colour that marks the selected row.
    m_box->setAutoFillBackground(true);
    if (const auto t = m_tool.lock()) {
        m_name->setText(QString::fromStdString(t->localizedName()));
    }
    updateAppearance();
}

QString ToolSelectionItem::shownName() const { return m_name->text(); }

void ToolSelectionItem::setSelected(bool selected) {
    m_isSelected = selected;
    updateAppearance();
}

void ToolSelectionItem::updateAppearance() {
    QPalette boxPalette = palette();
    boxPalette.setColor(QPalette::Window,
                        m_isSelected ? palette().color(QPalette::Highlight) : QColor(Qt::transparent));
    // The palette is set on the box, not on the item, so the item gets no PaletteChange from it
    // and changeEvent does not call back here.
    m_box->setPalette(boxPalette);
    m_name->setForegroundRole(m_isSelected ? QPalette::HighlightedText : QPalette::WindowText);
    const auto t = m_tool.lock();
    const auto icon = t ? t->icon() : std::nullopt;
    // A tool that has gone, no icon and a null image all clear the picture, so no earlier one
    // stays behind.
    if (!icon || icon->isNull()) {
        m_shownIcon = QImage();
        m_image->clear();
        return;
    }
    // A copy either way: the tool's icon stays as it is for its other users.
    m_shownIcon = m_isSelected ? icon->copy() : templateImage(*icon, palette().color(QPalette::WindowText));
    m_image->setPixmap(QPixmap::fromImage(m_shownIcon));
}

void ToolSelectionItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_owner.selectItem(*this);
        return;
    }
    QWidget::mousePressEvent(event);
}

void ToolSelectionItem::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Templates follow the palette's text colour.
    if (event->type() == QEvent::PaletteChange) {
        updateAppearance();
    }
}

ToolSelectionViewController::ToolSelectionViewController(std::weak_ptr<PaletteToolGroup> toolGroup, QWidget* parent)
    : QWidget(parent, Qt::Popup), m_toolGroup(std::move(toolGroup)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(4, 4, 4, 4);
    stack->setSpacing(0);
    const auto group = m_toolGroup.lock();
    if (!group) {
        return;
    }
    const auto tools = group->tools();
    const std::int64_t selected = group->selectedToolIndex();
    for (std::size_t i = 0; i < tools.size(); ++i) {
        auto* item = new ToolSelectionItem(*this, tools[i], this);
        // The comparison is signed, so a selected index of -1 marks no row.
        item->setSelected(static_cast<std::int64_t>(i) == selected);
        m_items.push_back(item);
        stack->addWidget(item);
    }
    stack->addStretch(1);
}

void ToolSelectionViewController::selectItem(ToolSelectionItem& item) {
    const auto group = m_toolGroup.lock();
    const auto tool = item.tool();
    // If either has gone, the mark stays where it was and the popup stays open.
    if (!group || !tool) {
        return;
    }
    group->selectToolByName(tool->name());
    const auto at = std::ranges::find(m_items, &item);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        (*it)->setSelected(it == at);
    }
    if (isVisible()) {
        close();
    }
}

} // namespace corvalo
