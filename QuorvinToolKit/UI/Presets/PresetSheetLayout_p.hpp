// What the two preset sheets share: the preset types that moc may see (it cannot parse the
// property-list header) and the dialog frame with its title panel.
#pragma once

#include <QString>

#include <memory>

class QDialog;
class QLabel;
class QVBoxLayout;

namespace qtk {
class Preset;
class PresetSetting;
using PresetPtr = std::shared_ptr<Preset>;
using PresetSettingPtr = std::shared_ptr<PresetSetting>;
} // namespace qtk

namespace qtk::ui {

struct SheetFrame {
    QVBoxLayout* layout;
    // Shown only while the dialog runs as a sheet, where the window has no title bar.
    QLabel* titlePanel;
};

// Gives the dialog its title, margins and title panel.
SheetFrame makeSheetFrame(QDialog& dialog, const QString& title);

} // namespace qtk::ui
