// BrushPresetButton: the control of the brush panels that shows the current brush (its tip,
// a sample stroke and its name) and opens two popups under it: the brush library's picker
// (a click on the control) and the brush settings panel (its small "…" button, always shown,
// and the brush panels' context menu item "Brush Settings…"). A brush picked or edited in either becomes the button's
// brush and is handed to `brushDidChangeCallback`; a brush equal to the shown one changes
// nothing and tells nobody.
//
// The name carries "⊙ " while the brush differs from its library preset (its size and colour
// only when it takes them from the preset); a brush the library does not know shows its own
// name. The label follows every change of the library at once; a rename of the shown preset
// renames the shown brush (and is told), so that it is not taken for a modified one.
//
// BrushPickerTableCellView: the brush rows of a library picker: the tip and a sample stroke
// beside the name, drawn on the selected background when the row is selected. Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Brushes/Brush.hpp"

#include <QFrame>
#include <QImage>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPainter;
class QToolButton;

namespace qik {
class RessourceItem;
}

namespace qik::ui {

class BrushSettingsViewController;
class BrushStrokePreviewView;
class BrushTipPreviewView;
class RessourcePickerPopover;
class RessourcePickerTableController;

class BrushPresetButton final : public QFrame {
public:
    using BrushDidChangeCallback = std::function<void(const Brush&)>;

    explicit BrushPresetButton(QWidget* parent = nullptr);
    ~BrushPresetButton() override;

    [[nodiscard]] const Brush& brush() const { return m_brush; }
    void setBrush(Brush brush);
    BrushDidChangeCallback brushDidChangeCallback;

    struct Ui {
        BrushTipPreviewView* brushTipPreview = nullptr;
        BrushStrokePreviewView* brushStrokePreview = nullptr;
        QLabel* label = nullptr;
        QToolButton* brushSettingsButton = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }

    // The two popups, made on first use and kept for the button's life.
    [[nodiscard]] RessourcePickerPopover& brushPickerPopover();
    [[nodiscard]] QFrame& brushSettingsPopover();
    [[nodiscard]] BrushSettingsViewController& brushSettings();

    // The label's text for the shown brush.
    [[nodiscard]] QString displayName() const;

    void showBrushPicker();
    void showAdvancesBrushSettings();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updateLabel();
    void libraryDidChange();

    Brush m_brush;
    Ui m_ui;
    QPointer<RessourcePickerPopover> m_brushPickerPopover;
    QPointer<QFrame> m_brushSettingsPopover;
    BrushSettingsViewController* m_brushSettings = nullptr;
    fnd::ObserverToken m_token;
};

class BrushPickerTableCellView final {
public:
    static constexpr int previewHeight = 28;
    static constexpr int tipPreviewWidth = 28;
    static constexpr int strokePreviewWidth = 96;

    BrushPickerTableCellView();
    ~BrushPickerTableCellView();
    BrushPickerTableCellView(const BrushPickerTableCellView&) = delete;
    BrushPickerTableCellView& operator=(const BrushPickerTableCellView&) = delete;

    // Makes the table's brush rows show their previews.
    static void install(RessourcePickerTableController& table);

    // Draws the previews of a brush row at the left of `row` and answers where the name may
    // start; none for a resource that is no brush.
    std::optional<int> draw(QPainter& painter, const QRect& row, const RessourceItem& item, bool selected);

    [[nodiscard]] BrushTipPreviewView& brushTipPreview() const { return *m_brushTipPreview; }
    [[nodiscard]] BrushStrokePreviewView& brushStrokePreview() const { return *m_brushStrokePreview; }

private:
    // The two pictures of one brush on one background, kept until the brush changes.
    struct Pictures {
        Brush brush;
        QImage tip;
        QImage stroke;
    };

    std::unique_ptr<QWidget> m_holder;
    BrushTipPreviewView* m_brushTipPreview;
    BrushStrokePreviewView* m_brushStrokePreview;
    std::map<std::pair<std::string, bool>, Pictures> m_pictures;
};

} // namespace qik::ui
