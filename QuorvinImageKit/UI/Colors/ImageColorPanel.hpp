// The chooser's image page: a pop-up of palettes (Spectrum, a separator, the stored palettes by
// name), the chosen palette's picture to pick colours from, and a colour read-out.
//
// ImagePaletteView: the picture, stretched over the view less 8 points at the top and bottom.
// A press or drag picks the pixel under the pointer (clamped to the picture) from the palette's
// own bitmap, the Spectrum when it holds no identifier or one the store no longer has; the
// picture shown is that bitmap converted into the view's colour space, made once per palette
// and colour space. Image files dropped on it (local files of an image type, or our own
// promises of one) become palettes of the store, the last one chosen; a drag from a palette view
// or of another kind of file is refused.
//
// ImageColorPanel: keeps the chosen palette in the user default SelectedImagePalette (absent for
// Spectrum) and its pop-up in step with the store; renames (in the rename dialog, modal to the
// window that hosts the chooser) and deletes the shown palette from the "⋯" menu. Geometry is
// y-up (the picture's rows from the bottom) and flipped once. Main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/ImagePalettes/ImagePalettesManager.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <optional>
#include <string>
#include <string_view>

class QComboBox;
class QLineEdit;
class QMenu;
class QToolButton;

namespace fnd {
class UserDefaults;
}

namespace qik::ui {

class ColorInspector;
class ImageColorPanel;

class ImagePaletteView final : public QWidget {
public:
    static constexpr double verticalInset = 8;

    ImagePaletteView(ImagePalettesManager& store, QWidget* parent = nullptr);

    [[nodiscard]] ImageColorPanel* imageColorPanel() const { return m_panel; }
    void setImageColorPanel(ImageColorPanel* panel) { m_panel = panel; }
    [[nodiscard]] const cg::ColorSpace& colorSpace() const { return m_colorSpace; }
    // Whoever changes the identifier or the colour space clears the display copy and redraws.
    void setColorSpace(cg::ColorSpace space) { m_colorSpace = std::move(space); }
    [[nodiscard]] const std::optional<std::string>& imagePaletteIdentifier() const { return m_identifier; }
    void setImagePaletteIdentifier(std::optional<std::string> identifier) { m_identifier = std::move(identifier); }
    void clearImagePaletteBuffer();
    // The display copy, made when missing; none when it cannot be made.
    [[nodiscard]] const std::optional<qic::AnyPixelBuffer>& imagePaletteBuffer();
    [[nodiscard]] bool hasImagePaletteBuffer() const { return m_displayBuffer.has_value(); }

    // The picking position in the picture, 0 to 1 from its left and bottom edges.
    [[nodiscard]] std::pair<double, double> indicatorPoint() const { return {m_indicatorX, m_indicatorY}; }
    // The picture's rectangle in widget coordinates.
    [[nodiscard]] QRectF paletteRect() const;
    [[nodiscard]] bool isDropTarget() const { return m_isDropTarget; }

    [[nodiscard]] QSize sizeHint() const override { return {200, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void pick(const QPointF& at);
    [[nodiscard]] QRectF indicatorRect() const;
    void setDropTarget(bool target);
    // The bitmap picked from: the stored palette's own, else the Spectrum.
    [[nodiscard]] qic::AnyPixelBuffer sourceBuffer() const;

    ImagePalettesManager& m_store;
    QPointer<ImageColorPanel> m_panel;
    cg::ColorSpace m_colorSpace = cg::ColorSpace::deviceRGB();
    std::optional<std::string> m_identifier;
    std::optional<qic::AnyPixelBuffer> m_displayBuffer;
    QImage m_displayImage;
    double m_indicatorX = 0;
    double m_indicatorY = 0;
    bool m_isDropTarget = false;
};

class ImageColorPanel final : public ColorPanel {
public:
    static constexpr std::string_view selectedImagePaletteDefaultsKey =
        "com.quorvin-it.QuorvinImageKit.ColorControl.SelectedImagePalette";
    static constexpr int spectrumTag = -1;
    static constexpr int separatorTag = -2;

    // The program's store and defaults unless given.
    explicit ImageColorPanel(QWidget* parent = nullptr);
    ImageColorPanel(ImagePalettesManager& store, fnd::UserDefaults& defaults, QWidget* parent = nullptr);
    ~ImageColorPanel() override;

    struct Ui {
        ImagePaletteView* imagePaletteView = nullptr;
        QComboBox* palettePopupButton = nullptr;
        ColorInspector* colorInspector = nullptr;
        QMenu* paletteMenu = nullptr;
        QAction* renameAction = nullptr;
        QAction* deleteAction = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }

    void setColorSpace(const cg::ColorSpace& space) override;

    // The pop-up's items anew from the store, the shown palette's item chosen.
    void rebuildPalettePopup();
    // What choosing an item of the pop-up does, by its tag.
    void selectFromPopup(int tag);
    // Shows the palette and remembers it (its item, or Spectrum's when the store has none equal).
    void selectImagePalette(const ImagePalette& palette);
    void renameImagePalette();
    void deleteImagePalette();
    // Rename and Delete only while a stored palette is shown.
    void validateMenuItems();

protected:
    void colorDidChange(const qic::PixelRGBA32& old) override;
    void changeEvent(QEvent* event) override;

private:
    void imagePalettesDidChange();
    void showPalette(std::optional<std::string> identifier);

    ImagePalettesManager& m_store;
    fnd::UserDefaults& m_defaults;
    cg::ColorSpace m_colorSpace = cg::ColorSpace::deviceRGB();
    Ui m_ui;
    QToolButton* m_menuButton = nullptr;
    fnd::ObserverToken m_storeToken;
};

// The small modal window in which a palette gets a new name: a field and Cancel and OK; OK ends
// the run with 1, Cancel with 0.
class ImageColorPanelRenamePaletteDialog final : public QDialog {
public:
    explicit ImageColorPanelRenamePaletteDialog(QWidget* parent = nullptr);
    struct Ui {
        QLineEdit* textField = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }

private:
    Ui m_ui;
};

// The name asked in the rename dialog, application-modal, parented to `host`; none when
// cancelled.
[[nodiscard]] std::optional<std::string> askForPaletteName(QWidget* host, const std::string& currentName);

} // namespace qik::ui
