// NewPageSetupController: the start window, shown at launch and for New instead of an empty
// document. It sets the first page's size (kept in pixels, shown in pixels, inches,
// centimetres, millimetres, points or picas), resolution (kept in pixels per inch, shown
// per inch or per centimetre), bit depth and colour space, picks and stores page-size
// presets, lists the recent documents, and offers the clipboard's image: one click takes
// its size, resolution, depth and space, a double click makes a document of it.
//
// The settings live in memory for the process: sides 1 ... 32767 pixels, resolution
// 1 ... 30000 pixels per inch; a value that is not finite or beyond the integer range is
// ignored. One shared window, "com.quorvin-it.Corvalo.NewPageSetupWindow"; adding a
// document to the document controller closes it. Main thread.
#pragma once

#include "CorvaloApp/SharedWindows/SharedWindowController.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"

#include <QPointer>
#include <QString>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QAbstractListModel;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QWidget;

namespace qtk {
class PresetManager;
}

namespace corvalo {

class ClipboardPreviewView;
class ImageDocument;
class RecentDocumentItem;

enum class ImageSizeUnit {
    percent = 0,
    pixels = 1,
    inches = 2,
    centimeters = 3,
    millimeters = 4,
    points = 5,
    picas = 6
};
enum class ResolutionUnit { pixelsPerInch = 0, pixelsPerCentimeter = 1 };

// Unit conversions at a resolution in pixels per inch.
[[nodiscard]] double pixelsFromSizeUnit(double value, ImageSizeUnit unit, double resolution);
[[nodiscard]] double sizeUnitFromPixels(double pixels, ImageSizeUnit unit, double resolution);
// The shortest text that reads back to the same number, "72.0" for a whole one.
[[nodiscard]] std::string presetNumberText(double value);

class NewPageSetupController final : public SharedWindowController {
public:
    struct Ui {
        QWidget* recentDocumentsPanel = nullptr;
        QListView* recentDocumentsCollectionView = nullptr;
        QPushButton* presetsPopupButton = nullptr;
        QAction* newPresetItem = nullptr;
        QAction* managePresetsItem = nullptr;
        QComboBox* sizeUnitButton = nullptr;
        QLineEdit* widthTextField = nullptr;
        QLineEdit* heightTextField = nullptr;
        QLineEdit* resolutionTextField = nullptr;
        QComboBox* resolutionUnitButton = nullptr;
        QComboBox* bitDepthButton = nullptr;
        QComboBox* colorSpacesButton = nullptr;
        QWidget* clipboardPanel = nullptr;
        QFrame* horizontalLine = nullptr;
        ClipboardPreviewView* clipboardPreview = nullptr;
        QLabel* clipboardSizeLabel = nullptr;
        QPushButton* openButton = nullptr;
        QPushButton* createButton = nullptr;
    };

    static constexpr std::string_view identifier = "com.quorvin-it.Corvalo.NewPageSetupWindow";
    static constexpr std::string_view recentDocumentItemIdentifier = "RecentDocument";

    explicit NewPageSetupController(qtk::PresetManager& presets);
    ~NewPageSetupController() override;
    [[nodiscard]] static NewPageSetupController& shared();

    // Settings.
    [[nodiscard]] qic::IntegralSize size() const { return m_size; }
    void setSize(qic::IntegralSize size);
    // A side in pixels as typed or from a preset: rounded up, clamped; ignored when it is not
    // finite or beyond the integer range.
    void setWidthInPixels(double pixels);
    void setHeightInPixels(double pixels);
    [[nodiscard]] double resolution() const { return m_resolution; }
    // Clamped; a value that is not finite is ignored.
    void setResolution(double resolution);
    [[nodiscard]] int bitDepth() const { return m_bitDepth; }
    [[nodiscard]] const cg::ColorSpace& colorSpace() const { return m_colorSpace; }
    [[nodiscard]] ImageSizeUnit sizeUnit() const { return m_sizeUnit; }
    [[nodiscard]] ResolutionUnit resolutionUnit() const { return m_resolutionUnit; }
    [[nodiscard]] const std::vector<std::filesystem::path>& recentDocumentURLs() const { return m_recentDocumentURLs; }

    // The actions of the controls.
    void updateSizeUnit();
    void updateResolutionUnit();
    void updateBitDepth();
    void updateColorSpace();
    void controlTextDidChange(QLineEdit* field);
    // The new document, or none when it could not be made (the error is presented).
    std::shared_ptr<ImageDocument> createNewDocument();
    void openClipboard(ClipboardPreviewView& sender);
    void newPreset();
    void managePresets();
    void selectBuiltinPreset(int index);
    void selectCustomPreset(int index);
    void recentDocumentsDidChange();
    // The clipboard panel is brought up to date, and the recent files changed since they were read are read again.
    void windowDidActivate();

    // The settings a preset stores: "Width", "Height" (when the unit is 1 to 6) and
    // "Resolution", as number, blank, unit suffix.
    [[nodiscard]] fnd::plist::Dictionary presetSettings() const;
    void applyPresetSettings(const fnd::plist::Dictionary& settings);

    // A recent document: one already open comes forward and the window closes; otherwise the
    // document controller opens it. The completion gets the error of the open, or none.
    void openRecentDocument(const std::filesystem::path& url,
                            const std::function<void(std::exception_ptr)>& completion);
    // Alive while the controller is: work queued for a later turn looks at it before calling in.
    [[nodiscard]] std::weak_ptr<const void> lifetime() const { return m_lifetime; }
    // The item of each listed file; a file that stays listed keeps its item. The items read their files only
    // while the window is on screen, and read a file again only when it changed.
    [[nodiscard]] std::shared_ptr<RecentDocumentItem> itemAt(int row) const;
    // How many times the collection was reloaded.
    [[nodiscard]] int collectionReloadCount() const { return m_collectionReloads; }

    void close();

    // Errors of making a document, presented with the application's standard presentation.
    std::function<void(std::exception_ptr)> presentError;

    [[nodiscard]] const Ui& ui() {
        (void)window();
        return m_ui;
    }

protected:
    [[nodiscard]] std::unique_ptr<QWidget> loadWindow() override;
    void windowDidLoad() override;

private:
    class RecentDocumentsModel;

    void updateControls();
    void updateClipboardPanel();
    void refreshSizeFields();
    void refreshResolutionField();
    void rebuildPresetsMenu();
    void setBitDepth(int bitDepth);
    void setColorSpace(const cg::ColorSpace& space);
    void setSizeUnit(ImageSizeUnit unit);
    void setResolutionUnit(ResolutionUnit unit);
    void reloadRecentDocuments();
    [[nodiscard]] QWidget* windowIfLoaded();

    qtk::PresetManager& m_presets;
    Ui m_ui;
    qic::IntegralSize m_size{1024, 768};
    double m_resolution = 72.0;
    int m_bitDepth = 8;
    cg::ColorSpace m_colorSpace = cg::ColorSpace::sRGB();
    ImageSizeUnit m_sizeUnit = ImageSizeUnit::pixels;
    ResolutionUnit m_resolutionUnit = ResolutionUnit::pixelsPerInch;
    std::vector<std::filesystem::path> m_recentDocumentURLs;
    std::vector<std::optional<cg::ColorSpace>> m_colorSpaceItems;
    RecentDocumentsModel* m_recentModel = nullptr;
    // The window's filter of its activation, showing and hiding, which calls into this controller:
    // it goes before the window, which closes (and hides) as the base class destroys it.
    QPointer<QObject> m_windowStateFilter;
    int m_collectionReloads = 0;
    bool m_refreshing = false;
    std::vector<fnd::ObserverToken> m_observations;
    std::shared_ptr<char> m_lifetime = std::make_shared<char>();
};

} // namespace corvalo
