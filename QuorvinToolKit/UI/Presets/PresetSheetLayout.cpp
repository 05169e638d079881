#include "QuorvinToolKit/UI/Presets/PresetSheetLayout_p.hpp"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace qtk::ui {

SheetFrame makeSheetFrame(QDialog& dialog, const QString& title) {
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* panel = new QLabel(title, &dialog);
    QFont font = panel->font();
    font.setBold(true);
    panel->setFont(font);
    layout->addWidget(panel);
    return {layout, panel};
}

} // namespace qtk::ui
