// InfoToolViewController: the info tool's options panel. Read-only, it shows the selected
// page's import issues (with a button that clears them), the document section (file type,
// physical size in a chosen unit, pixel size, resolution, creation date, colour space, bit
// depth), the canvas section (the target canvas, its pixel size with the megapixel count of
// camera pictures, a mask's background grey), the canvas's descriptive metadata and a button
// that shows its raw XMP packet in a dialog. Values that are missing hide their row or read
// "–". Its last section maps where the picture was taken (a pin at the GPS position with its
// positioning error as a circle, or at the place a geocoder finds for the picture's address),
// with a callout on the pin (address, coordinates, altitude, open in a maps application,
// clear the location data as one undoable change) and the map's options in a popover.
//
// The tool refreshes it by what changed: the whole panel (updateControlsFromTool, which here
// does not run the base's), the canvas section or the metadata section. The size unit lives
// with the panel (inches for every new one). Made by the tool group panel's cache; holds the
// tool weakly. Main thread.
#pragma once

#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"
#include "QuorvinImageKit/Page/PageGeometryTypes.hpp"
#include "QuorvinImageKit/Tools/InfoTool.hpp"
#include "QuorvinImageKit/UI/Tools/CaptureLocationMapView.hpp"
#include "QuorvinImageKit/UI/Tools/CaptureLocationViews.hpp"
#include "QuorvinImageKit/UI/Tools/ToolTargetIndicatorView.hpp"
#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"
#include "QuorvinImageKit/UI/Tools/XMPWindow.hpp"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qik::ui {

class InfoToolViewController final : public ToolViewController, public InfoToolPanel {
public:
    struct Ui {
        QWidget* issuesPanel = nullptr;
        QLabel* issuesLabel = nullptr;
        QPushButton* clearIssuesButton = nullptr;
        QWidget* fileTypeLabelPanel = nullptr;
        QLabel* fileTypeLabel = nullptr;
        // Items carry ImageSizeUnit raw values as data.
        QComboBox* sizeUnitButton = nullptr;
        QLabel* sizeLabel = nullptr;
        QLabel* pixelSizeLabel = nullptr;
        QLabel* resolutionLabel = nullptr;
        QLabel* colorSpaceLabel = nullptr;
        QLabel* bitDepthLabel = nullptr;
        QLabel* dateLabel = nullptr;
        QWidget* canvasPropertiesPanel = nullptr;
        ToolTargetIndicatorView* layerIndicator = nullptr;
        QLabel* titleLabel = nullptr;
        QLabel* canvasSizeLabel = nullptr;
        QWidget* maskBackgroundPanel = nullptr;
        QLabel* maskBackgroundSwatch = nullptr;
        QWidget* metadataPanel = nullptr;
        QWidget* metadataSubjectPanel = nullptr;
        QLabel* metadataSubjectLabel = nullptr;
        QWidget* metadataDescriptionPanel = nullptr;
        QLabel* metadataDescriptionLabel = nullptr;
        QWidget* metadataStarRatingPanel = nullptr;
        QLabel* metadataStarRatingLabel = nullptr;
        QWidget* metadataPersonsPanel = nullptr;
        QLabel* metadataPersonsLabel = nullptr;
        QWidget* metadataDatePanel = nullptr;
        QLabel* metadataDateLabel = nullptr;
        QWidget* metadataAuthorPanel = nullptr;
        QLabel* metadataAuthorLabel = nullptr;
        QWidget* metadataCopyrightPanel = nullptr;
        QLabel* metadataCopyrightLabel = nullptr;
        QWidget* metadataUserCommentPanel = nullptr;
        QLabel* metadataUserCommentLabel = nullptr;
        QWidget* metadataInstructionsPanel = nullptr;
        QLabel* metadataInstructionsLabel = nullptr;
        QWidget* cameraInfoPanel = nullptr;
        QLabel* cameraIconView = nullptr;
        QLabel* cameraLabel = nullptr;
        QLabel* lensIconView = nullptr;
        QLabel* lensLabel = nullptr;
        QLabel* cameraModeLabel = nullptr;
        QLabel* shutterSpeedLabel = nullptr;
        QLabel* apertureLabel = nullptr;
        QLabel* isoLabel = nullptr;
        QLabel* exposureCompensationLabel = nullptr;
        QWidget* flashCompensationPanel = nullptr;
        QLabel* flashCompensationLabel = nullptr;
        QLabel* meteringModeIcon = nullptr;
        QLabel* whiteBalanceIcon = nullptr;
        QLabel* flashIcon = nullptr;
        QPushButton* xmpButton = nullptr;
        // Hidden while there is no pin to show.
        QWidget* mapPanel = nullptr;
        CaptureLocationMapView* mapView = nullptr;
        // Two segments, by tag: 0 centres on the pin, 1 opens the map options.
        QToolButton* centerMapButton = nullptr;
        QToolButton* mapOptionsButton = nullptr;
        // The pin's callout while it is open.
        QPointer<CaptureLocationDetailCalloutAccessoryView> mapCalloutPopover;
    };
    static constexpr int centerSegmentTag = 0;
    static constexpr int optionsSegmentTag = 1;
    // The name of the picture an image view of the camera section shows; empty when cleared.
    [[nodiscard]] static QString pictureName(const QLabel& imageView);

    explicit InfoToolViewController(const std::shared_ptr<InfoTool>& tool);
    ~InfoToolViewController() override;

    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] ImageSizeUnit sizeUnit() const { return m_sizeUnit; }
    // The mask background grey last shown.
    [[nodiscard]] const QColor& maskBackgroundColor() const { return m_maskBackgroundColor; }
    // The XMP dialog while it is shown.
    [[nodiscard]] XMPWindow* xmpWindowController() const { return m_xmpWindow; }

    void updateControlsFromTool() override;
    // The page in the panel's indicator, the target canvas in the canvas section's.
    void updateTargetIndicator() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    void updateImportIssues();
    void updateFileType();
    void updateDocumentProperties();
    void updateColorProperties();
    void updateCanvasProperties() override;
    void updateMetadata() override;
    // Clears the page's issues on a later turn of the main queue.
    void clearImportIssues();
    // From the unit pop-up's selected item: percent and pixels become inches.
    void updateSizeUnit();
    // Beeps when a dialog is already shown or the canvas has no readable XMP packet.
    void showXMPMetadata();

    // The capture-location section. Map types by tag: 0 standard, 1 hybrid, 2 satellite,
    // anything else (and no tag) standard.
    void selectMapType(std::optional<int> tag);
    void handleMapsButton(int segmentTag);
    // Both beep without a pin.
    void centerOnCaptureLocation();
    void openCaptureLocationInMaps();
    void clearLocationData();
    void toggleMapScale();
    [[nodiscard]] std::shared_ptr<CaptureLocationAnnotation> captureLocationAnnotation() const {
        return m_captureLocationAnnotation;
    }
    // The open popovers' contents, none when closed.
    [[nodiscard]] MapOptionsViewController* mapOptionsPopover() const { return m_mapOptions; }
    [[nodiscard]] std::shared_ptr<CaptureLocationAnnotation> selectedAnnotation() const {
        return m_selectedAnnotation.lock();
    }
    // The map's pin was clicked (opens the callout) or let go.
    void mapViewDidSelect(const std::shared_ptr<CaptureLocationAnnotation>& annotation);
    void mapViewDidDeselect();
    // Opens a location in the desktop's maps application; QDesktopServices unless replaced.
    std::function<bool(const QUrl&)> openURL;

protected:
    QWidget* loadView() override;

private:
    [[nodiscard]] std::shared_ptr<InfoTool> infoTool() const;
    void selectSizeUnitItem();
    void updateCameraRows(const qic::ImageMetadata& metadata);
    void resetMap();
    void updateCaptureLocation(const qic::ImageMetadata& metadata);
    void showAddress(CaptureLocationDetailCalloutAccessoryView& callout, const PostalAddress& address);
    void popoverDidClose();
    // The target canvas's metadata, none when it owns none.
    [[nodiscard]] std::optional<qic::ImageMetadata> targetMetadata() const;

    Ui m_ui;
    ImageSizeUnit m_sizeUnit = ImageSizeUnit::inches;
    QColor m_maskBackgroundColor;
    QPointer<XMPWindow> m_xmpWindow;
    std::weak_ptr<InfoTool> m_infoTool;
    std::shared_ptr<CaptureLocationAnnotation> m_captureLocationAnnotation;
    QPointer<MapOptionsViewController> m_mapOptions;
    std::weak_ptr<CaptureLocationAnnotation> m_selectedAnnotation;
};

[[nodiscard]] std::unique_ptr<ToolViewController> makeInfoToolViewController(const std::shared_ptr<Tool>& tool);

} // namespace qik::ui
