// ColorLookupFilterViewController: the settings pane of the Color Lookup adjustment. It shows
// what the adjustment holds (a table with its icon, title, copyright and turnable cube; an
// ICC profile with its name; or the empty state with a drop placeholder), imports a table
// through an open panel or a drop, exports the table's file as it came through a save panel
// or by dragging its icon out. It keeps no copy of the adjustment's values: every change is
// an assignment to the adjustment, whose setters register undo and refresh the pane.
// Registered under "ColorLookupFilter" by registerColorLookupFilterPane(). Main thread.
#pragma once

#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <QMessageBox>
#include <QPointer>

#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace qik::ui {

class ColorLookupDropTargetView;
class ColorLookupIconView;
class LUTCubeView;

class ColorLookupFilterViewController final : public FilterViewController {
    Q_OBJECT

public:
    ColorLookupFilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName);

    [[nodiscard]] std::shared_ptr<ColorLookupFilter> colorLookupFilter() const;
    void update() override;

    // Open panel (window-modal) for a table file; the chosen file goes to importFile().
    void importFromFile();
    // Reads the file into the adjustment's table; an unreadable or incompatible file is shown
    // as a window-modal message and the table stays. True when the table was taken.
    bool importFile(const QString& path);
    // Save panel (window-modal) proposing the table's name and type; the chosen path goes to
    // exportFile(). Without a table: the internal-inconsistency error, application-modal.
    void exportToFile();
    // Writes the table's file bytes unchanged; a write error is shown. True when written.
    bool exportFile(const QString& path);
    // A drop or a received file: the table, or ImageKitError kind 10 (110) when no reader
    // takes it; read errors are thrown as they come.
    void loadLookupTable(const QString& path);

    // The pane's parts, for its host and its tests.
    struct Ui {
        ColorLookupDropTargetView* dropTarget = nullptr;
        QWidget* emptyLookupTableInfoPanel = nullptr;
        QWidget* lookupTableInfoPanel = nullptr;
        QWidget* lutCubePanel = nullptr;
        LUTCubeView* lutCubeView = nullptr;
        ColorLookupIconView* iconView = nullptr;
        QLabel* titleTextField = nullptr;
        QLabel* copyrightTextField = nullptr;
        QPushButton* exportButton = nullptr;
        QWidget* dataOrderPanel = nullptr;
        QComboBox* dataOrderPopupButton = nullptr;
        QWidget* tableOrderPanel = nullptr;
        QComboBox* tableOrderPopupButton = nullptr;
        // The message last shown as a sheet, while it is open.
        QPointer<QMessageBox> presentedMessage;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    void updateComponentOrder(QComboBox* popup);
    void presentSheet(const QString& text);

    Ui m_ui;
};

// Makes the Color Lookup adjustment's panes this pane.
void registerColorLookupFilterPane();

} // namespace qik::ui
