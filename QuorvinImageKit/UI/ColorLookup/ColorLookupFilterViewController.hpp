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
    [[nodiscard]] ColorLookupDropTargetView* dropTarget() const { return m_dropTarget; }
    [[nodiscard]] QWidget* emptyLookupTableInfoPanel() const { return m_emptyPanel; }
    [[nodiscard]] QWidget* lookupTableInfoPanel() const { return m_infoPanel; }
    [[nodiscard]] QWidget* lutCubePanel() const { return m_cubePanel; }
    [[nodiscard]] LUTCubeView* lutCubeView() const { return m_cubeView; }
    [[nodiscard]] ColorLookupIconView* iconView() const { return m_iconView; }
    [[nodiscard]] QLabel* titleTextField() const { return m_titleField; }
    [[nodiscard]] QLabel* copyrightTextField() const { return m_copyrightField; }
    [[nodiscard]] QPushButton* exportButton() const { return m_exportButton; }
    [[nodiscard]] QWidget* dataOrderPanel() const { return m_dataOrderPanel; }
    [[nodiscard]] QComboBox* dataOrderPopupButton() const { return m_dataOrderPopup; }
    [[nodiscard]] QWidget* tableOrderPanel() const { return m_tableOrderPanel; }
    [[nodiscard]] QComboBox* tableOrderPopupButton() const { return m_tableOrderPopup; }
    // The message last shown as a sheet, while it is open.
    [[nodiscard]] QMessageBox* presentedMessage() const { return m_message; }

protected:
    QWidget* loadView() override;

private:
    void updateComponentOrder(QComboBox* popup);
    void presentSheet(const QString& text);

    ColorLookupDropTargetView* m_dropTarget = nullptr;
    QWidget* m_emptyPanel = nullptr;
    QWidget* m_infoPanel = nullptr;
    QWidget* m_cubePanel = nullptr;
    LUTCubeView* m_cubeView = nullptr;
    ColorLookupIconView* m_iconView = nullptr;
    QLabel* m_titleField = nullptr;
    QLabel* m_copyrightField = nullptr;
    QPushButton* m_exportButton = nullptr;
    QWidget* m_dataOrderPanel = nullptr;
    QComboBox* m_dataOrderPopup = nullptr;
    QWidget* m_tableOrderPanel = nullptr;
    QComboBox* m_tableOrderPopup = nullptr;
    QPointer<QMessageBox> m_message;
};

// Makes the Color Lookup adjustment's panes this pane.
void registerColorLookupFilterPane();

} // namespace qik::ui
