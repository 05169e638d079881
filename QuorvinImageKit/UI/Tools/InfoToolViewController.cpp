/*
 * Fills the info panel from the tool's selected page and target canvas: document figures, canvas
 * details, metadata, camera rows and a map of the capture location. loadView builds the widgets,
 * and updateControlsFromTool then runs the update methods, which read the tool afresh and hide
 * what has no value. A metadata refresh first closes the popovers and empties the map, then sets a
 * new pin in m_captureLocationAnnotation, which the map commands and late geocoder answers are
 * checked against. The two clearing commands change the page or the canvas and do not redraw the
 * panel themselves.
 */
#include "QuorvinImageKit/UI/Tools/InfoToolViewController.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageChangeObserver.hpp"
#include "QuorvinImageKit/UI/Tools/PanelText.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace qik::ui {
namespace {

// Looks the key up in the translations, while infoQs below converts text that is already final;
// passing a file's own text through here would treat it as a key.
QString infoText(std::string_view key) { return QString::fromStdString(localizedString(key)); }
QString infoQs(const std::string& s) { return QString::fromStdString(s); }

// Medium date and medium time in the user's locale; seconds since the Unix epoch.
std::string formatDate(double secondsSince1970) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium));
    // ICU's factory can give back null, in which case the caller shows a dash instead of a date.
    if (!format) {
        return "–";
    }
    icu::UnicodeString out;
    // ICU counts dates in milliseconds, so 1.5 seconds go in as 1500.
    format->format(secondsSince1970 * 1000.0, out);
    std::string result;
    out.toUTF8String(result);
    return result;
}

std::string pixelSize(std::int64_t width, std::int64_t height) {
    // The numbers go in width first and without digit grouping, since std::to_string writes 1024
    // and not 1,024.
    return fillPlaceholders(localizedString("%d × %d Pixels"), "%d", {std::to_string(width), std::to_string(height)});
}

// The key keeps its old misspelling; untranslated, the English text is spelt right.
std::string resolutionFormat() {
    constexpr std::string_view key = "%@ Pixles/Inch";
    std::string format = localizedString(key);
    // A result equal to the key means that no translation was found. The lookup has to use the key
    // exactly as it is spelt here, or existing translations would be missed.
    return format == key ? std::string("%@ Pixels/Inch") : format;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        // The separator depends on the text gathered so far, not on the position: with a line
        // break, {"a", "", "b"} gives a blank line between a and b, but {"", "a"} gives just a.
        if (!out.empty()) {
            out += separator;
        }
        out += part;
    }
    return out;
}

// A row of the form: a caption and a value label; the row's widget hides both.
QWidget* addRow(QFormLayout* form, QWidget* parent, std::string_view caption, QLabel*& label) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(infoText(caption), row);
    // Caption and value share one form row that spans both columns, so the form cannot align the
    // values; the common minimum width does that for captions that fit in it.
    title->setMinimumWidth(90);
    // Set through the reference, so the caller's label field is filled here while the return value
    // is the row to show or hide.
    label = new QLabel(row);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(title);
    line->addWidget(label, 1);
    form->addRow(row);
    return row;
}

using Metadata = qic::ImageMetadata;

// The caption drawn for each picture of the camera section.
const char* pictureCaption(std::string_view name) {
    // The names returned by lensPicture, meteringPicture and whiteBalancePicture, and those that
    // loadView and updateCameraRows pass directly, are looked up here. A new name needs an entry,
    // or showing it ends in the fatal error below. The empty name has no entry because showPicture
    // handles it before the lookup.
    static const std::pair<std::string_view, const char*> captions[] = {
        {"MetadataCameraSymbol", "📷"},
        {"MetadataTinyLensSymbol", "◦"},
        {"MetadataLensSymbol", "◎"},
        {"MetadataMeteringModeAverage", "Avg"},
        {"MetadataMeteringModeCenterWeighted", "CW"},
        {"MetadataMeteringModeSpot", "•"},
        {"MetadataMeteringModeMatrix", "▦"},
        {"MetadataLightSourceAuto", "AWB"},
        {"MetadataLightSourceDaylight", "☀"},
        {"MetadataLightSourceFluorescent", "FL"},
        {"MetadataLightSourceTungsten", "W"},
        {"MetadataLightSourceFlash", "ϟ"},
        {"MetadataLightSourceFineWeather", "☼"},
        {"MetadataLightSourceCloudy", "☁"},
        {"MetadataLightSourceShade", "▲"},
        {"MetadataLightSourceA", "A"},
        {"MetadataLightSourceB", "B"},
        {"MetadataLightSourceC", "C"},
        {"MetadataLightSourceD50", "D50"},
        {"MetadataLightSourceD55", "D55"},
        {"MetadataLightSourceD65", "D65"},
        {"MetadataLightSourceD75", "D75"},
        {"MetadataLightSourceISOStudioTungsten", "ISO"},
        {"MetadataFlashRedEye", "ϟ◉"},
        {"MetadataFlashAuto", "ϟA"},
        {"MetadataFlash", "ϟ"},
    };
    for (const auto& [key, caption] : captions) {
        if (key == name) {
            return caption;
        }
    }
    QTK_FATAL("Internal inconsistency: The info panel has no picture of that name.");
}

// Draws the picture into the image view, or clears it for an empty name.
void showPicture(QLabel& view, std::string_view name) {
    // The name is kept on the label for pictureName to read. It is set before the test for an
    // empty name, so clearing a picture clears its recorded name as well.
    view.setProperty("pictureName", QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (name.empty()) {
        view.clear();
        return;
    }
    view.setText(QString::fromUtf8(pictureCaption(name)));
}

QLabel* pictureView(QWidget* parent) {
    auto* view = new QLabel(parent);
    // The minimum size keeps the frame from collapsing when the label has no picture to show.
    view->setMinimumSize(24, 18);
    view->setAlignment(Qt::AlignCenter);
    view->setFrameShape(QFrame::StyledPanel);
    return view;
}

std::string_view lensPicture(const Metadata& metadata) {
    std::optional<double> focal;
    // The lens's own shortest focal length wins over the one the picture was taken at: a 24–70
    // zoom used at 50 is judged by 24. The shot's focal length counts only when no lens
    // specification is recorded.
    if (const auto lens = metadata.lensSpecification()) {
        focal = lens->minFocalLength;
    } else {
        focal = metadata.focalLength();
    }
    // The limit itself belongs to the ordinary lens: 4.2 gives the tiny one, 7 does not, and
    // neither does a missing focal length.
    return focal && *focal < 7 ? "MetadataTinyLensSymbol" : "MetadataLensSymbol";
}

std::string_view meteringPicture(const Metadata& metadata) {
    // A missing mode is treated like an unknown one. Both end in the empty name, which makes
    // showPicture clear the label.
    switch (metadata.meteringMode().value_or(Metadata::MeteringMode::unknown)) {
    case Metadata::MeteringMode::average:
        return "MetadataMeteringModeAverage";
    case Metadata::MeteringMode::centerWeighted:
        return "MetadataMeteringModeCenterWeighted";
    case Metadata::MeteringMode::spot:
        return "MetadataMeteringModeSpot";
    case Metadata::MeteringMode::multiSegment:
        return "MetadataMeteringModeMatrix";
    default:
        return "";
    }
}

std::string_view whiteBalancePicture(const Metadata& metadata) {
    // Automatic white balance is tested first, so a light source recorded beside it is not shown.
    if (metadata.autoWhiteBalance().value_or(false)) {
        return "MetadataLightSourceAuto";
    }
    using L = Metadata::LightSource;
    switch (metadata.lightSource().value_or(L::unknown)) {
    case L::daylight:
        return "MetadataLightSourceDaylight";
    // The fluorescent variants share one picture; the panel does not tell them apart.
    case L::fluorescent:
    case L::daylightFluorescent:
    case L::dayWhiteFluorescent:
    case L::coolWhiteFluorescent:
    case L::whiteFluorescent:
    case L::warmWhiteFluorescent:
        return "MetadataLightSourceFluorescent";
    case L::tungsten:
        return "MetadataLightSourceTungsten";
    case L::flash:
        return "MetadataLightSourceFlash";
    case L::fineWeather:
        return "MetadataLightSourceFineWeather";
    case L::cloudy:
        return "MetadataLightSourceCloudy";
    case L::shade:
        return "MetadataLightSourceShade";
    case L::standardLightA:
        return "MetadataLightSourceA";
    case L::standardLightB:
        return "MetadataLightSourceB";
    case L::standardLightC:
        return "MetadataLightSourceC";
    case L::D50:
        return "MetadataLightSourceD50";
    case L::D55:
        return "MetadataLightSourceD55";
    case L::D65:
        return "MetadataLightSourceD65";
    case L::D75:
        return "MetadataLightSourceD75";
    case L::isoStudioTungsten:
        return "MetadataLightSourceISOStudioTungsten";
    default:
        return "";
    }
}

const char* exposureModeLetter(const Metadata& metadata) {
    // Programs outside these four, and a missing one, give an empty string, so the label stays
    // blank rather than showing a dash like its neighbours.
    switch (metadata.exposureProgram().value_or(Metadata::ExposureProgram::undefined)) {
    case Metadata::ExposureProgram::manual:
        return "M";
    case Metadata::ExposureProgram::program:
        return "P";
    case Metadata::ExposureProgram::aperturePriority:
        return "A";
    case Metadata::ExposureProgram::shutterPriority:
        return "S";
    default:
        return "";
    }
}

// A transient popover around one content widget: a click outside closes it. `didClose` runs
// once when it hides; the popover and its content are deleted after.
class LocationPopover final : public QFrame {
public:
    // As a Qt::Popup this is a window of its own, and the layout makes the content its child. The
    // panel relies on that: it stores just the content and finds the popover again through
    // content->window(). The parent given here serves as owner of the popover.
    LocationPopover(QWidget* content, QWidget* parent, std::function<void()> didClose)
        : QFrame(parent, Qt::Popup), m_didClose(std::move(didClose)) {
        setFrameShape(QFrame::StyledPanel);
        setAttribute(Qt::WA_DeleteOnClose);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(6, 6, 6, 6);
        box->addWidget(content);
    }
    // Closes without telling anyone (its owner is going away).
    void dismissQuietly() {
        m_didClose = nullptr;
        // Deleted at once and not through deleteLater, because the panel that the callback points
        // into is being destroyed. Nothing may touch the popover after this line.
        delete this;
    }

protected:
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        // The callback is taken out of the member before it runs. If it leads to another hide, the
        // second pass finds nothing to call, so the owner is told once.
        if (auto closed = std::exchange(m_didClose, nullptr)) {
            closed();
        }
        // A popup can be hidden without being closed, which the delete-on-close attribute does not
        // cover. Deletion waits for the event loop because this handler is still running inside
        // the object.
        deleteLater();
    }

private:
    std::function<void()> m_didClose;
};

} // namespace

QString InfoToolViewController::pictureName(const QLabel& imageView) {
    // Gives an empty string for a label that showPicture has not touched or has cleared.
    return imageView.property("pictureName").toString();
}

std::unique_ptr<ToolViewController> makeInfoToolViewController(const std::shared_ptr<Tool>& tool) {
    auto info = std::dynamic_pointer_cast<InfoTool>(tool);
    // A null tool fails the cast too and ends here, so the panel's constructor receives a real
    // info tool.
    if (!info) {
        QTK_FATAL("Internal inconsistency: The info tool panel was made for another tool.");
    }
    return std::make_unique<InfoToolViewController>(info);
}

// openCaptureLocationInMaps goes through openURL, so another function can take the place of the
// desktop's handler; an emptied one switches the opening off. The tool is held weakly, and
// infoTool checks that it still exists.
InfoToolViewController::InfoToolViewController(const std::shared_ptr<InfoTool>& tool)
    : ToolViewController(tool), openURL([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      m_infoTool(tool) {}

InfoToolViewController::~InfoToolViewController() {
    // The registered observer captures this panel, so it has to go before the panel's members do.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    // Deleting null does nothing, which covers the case of no open XMP window.
    delete m_xmpWindow.data();
    // Popovers outlive nothing of ours: their close steps must not reach a panel half gone.
    for (QWidget* content :
         {static_cast<QWidget*>(m_mapOptions.data()), static_cast<QWidget*>(m_ui.mapCalloutPopover.data())}) {
        // The stored pointers name the contents, so the popover is reached through their window.
        // The cast gives null if that window is some other widget, which is then left alone.
        if (auto* popover = content ? dynamic_cast<LocationPopover*>(content->window()) : nullptr) {
            popover->dismissQuietly();
        }
    }
}

std::shared_ptr<InfoTool> InfoToolViewController::infoTool() const {
    // The returned shared pointer keeps the tool alive for as long as the caller holds it. Callers
    // need no null test, since a tool that is gone ends in the fatal error.
    auto tool = m_infoTool.lock();
    if (!tool) {
        QTK_FATAL("Internal inconsistency: The info tool panel has no tool.");
    }
    return tool;
}

QWidget* InfoToolViewController::loadView() {
    QWidget* panel = ToolViewController::loadView();
    // Relies on the base class giving its panel a vertical box layout; the cast does not check it.
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    // Sections go in before the last item the base class placed. With three items there, the first
    // section lands at index 2 and the next at 3, and the old last item stays at the bottom.
    int at = column->count() - 1;
    const auto add = [&](QWidget* widget) { column->insertWidget(at++, widget); };

    m_ui.issuesPanel = new QWidget(panel);
    {
        auto* box = new QVBoxLayout(m_ui.issuesPanel);
        box->setContentsMargins(0, 0, 0, 0);
        m_ui.issuesLabel = new QLabel(m_ui.issuesPanel);
        m_ui.issuesLabel->setWordWrap(true);
        m_ui.clearIssuesButton = new QPushButton(infoText("Clear"), m_ui.issuesPanel);
        connect(m_ui.clearIssuesButton, &QPushButton::clicked, this, [this] { clearImportIssues(); });
        box->addWidget(m_ui.issuesLabel);
        box->addWidget(m_ui.clearIssuesButton, 0, Qt::AlignRight);
    }
    add(m_ui.issuesPanel);

    auto* document = new QWidget(panel);
    auto* documentForm = new QFormLayout(document);
    documentForm->setContentsMargins(0, 0, 0, 0);
    // This row's widget is kept because updateControlsFromTool hides it; the plain document rows
    // further down drop theirs.
    m_ui.fileTypeLabelPanel = addRow(documentForm, document, "File Type:", m_ui.fileTypeLabel);
    {
        auto* row = new QWidget(document);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        m_ui.sizeLabel = new QLabel(row);
        m_ui.sizeUnitButton = new QComboBox(row);
        const std::pair<ImageSizeUnit, const char*> units[] = {
            {ImageSizeUnit::inches, "Inches"},
            {ImageSizeUnit::centimeters, "Centimeters"},
            {ImageSizeUnit::millimeters, "Millimeters"},
            {ImageSizeUnit::points, "Points"},
            {ImageSizeUnit::picas, "Picas"},
        };
        for (const auto& [unit, title] : units) {
            // The unit's number travels as item data because the position in the list is not the
            // enum's value. updateSizeUnit reads it back and selectSizeUnitItem searches for it.
            m_ui.sizeUnitButton->addItem(infoText(title), static_cast<int>(unit));
        }
        // activated reports a choice made by the user and not a change of index from code, so
        // restoring the selection does not come back here.
        connect(m_ui.sizeUnitButton, &QComboBox::activated, this, [this] { updateSizeUnit(); });
        line->addWidget(new QLabel(infoText("Size:"), row));
        line->addWidget(m_ui.sizeLabel, 1);
        line->addWidget(m_ui.sizeUnitButton);
        documentForm->addRow(row);
    }
    addRow(documentForm, document, "Pixels:", m_ui.pixelSizeLabel);
    addRow(documentForm, document, "Resolution:", m_ui.resolutionLabel);
    addRow(documentForm, document, "Color Space:", m_ui.colorSpaceLabel);
    addRow(documentForm, document, "Bit Depth:", m_ui.bitDepthLabel);
    addRow(documentForm, document, "Created:", m_ui.dateLabel);
    add(document);

    m_ui.canvasPropertiesPanel = new QWidget(panel);
    {
        auto* box = new QVBoxLayout(m_ui.canvasPropertiesPanel);
        box->setContentsMargins(0, 0, 0, 0);
        auto* header = new QHBoxLayout;
        m_ui.layerIndicator = new ToolTargetIndicatorView(m_ui.canvasPropertiesPanel);
        m_ui.layerIndicator->setFixedSize(32, 32);
        auto* titles = new QVBoxLayout;
        // The title shows metadata but sits in the canvas section, so updateMetadata has to hide
        // it separately from the metadata panel.
        m_ui.titleLabel = new QLabel(m_ui.canvasPropertiesPanel);
        m_ui.titleLabel->setWordWrap(true);
        QFont bold = m_ui.titleLabel->font();
        bold.setBold(true);
        m_ui.titleLabel->setFont(bold);
        m_ui.canvasSizeLabel = new QLabel(m_ui.canvasPropertiesPanel);
        titles->addWidget(m_ui.titleLabel);
        titles->addWidget(m_ui.canvasSizeLabel);
        header->addWidget(m_ui.layerIndicator);
        header->addLayout(titles, 1);
        box->addLayout(header);
        m_ui.maskBackgroundPanel = new QWidget(m_ui.canvasPropertiesPanel);
        auto* line = new QHBoxLayout(m_ui.maskBackgroundPanel);
        line->setContentsMargins(0, 0, 0, 0);
        m_ui.maskBackgroundSwatch = new QLabel(m_ui.maskBackgroundPanel);
        m_ui.maskBackgroundSwatch->setFixedSize(24, 16);
        m_ui.maskBackgroundSwatch->setFrameShape(QFrame::Box);
        // updateCanvasProperties colours the swatch through its palette, and a label paints that
        // background only with this turned on.
        m_ui.maskBackgroundSwatch->setAutoFillBackground(true);
        line->addWidget(new QLabel(infoText("Background:"), m_ui.maskBackgroundPanel));
        line->addWidget(m_ui.maskBackgroundSwatch);
        line->addStretch(1);
        box->addWidget(m_ui.maskBackgroundPanel);
    }
    add(m_ui.canvasPropertiesPanel);

    m_ui.metadataPanel = new QWidget(panel);
    {
        auto* form = new QFormLayout(m_ui.metadataPanel);
        form->setContentsMargins(0, 0, 0, 0);
        // The row widgets are kept so that updateMetadata can hide a single row, caption included,
        // when its value is missing.
        m_ui.metadataSubjectPanel = addRow(form, m_ui.metadataPanel, "Keywords:", m_ui.metadataSubjectLabel);
        m_ui.metadataDescriptionPanel = addRow(form, m_ui.metadataPanel, "Description:", m_ui.metadataDescriptionLabel);
        m_ui.metadataStarRatingPanel = addRow(form, m_ui.metadataPanel, "Rating:", m_ui.metadataStarRatingLabel);
        m_ui.metadataPersonsPanel = addRow(form, m_ui.metadataPanel, "Persons:", m_ui.metadataPersonsLabel);
        m_ui.metadataDatePanel = addRow(form, m_ui.metadataPanel, "Date:", m_ui.metadataDateLabel);
        m_ui.metadataAuthorPanel = addRow(form, m_ui.metadataPanel, "Author:", m_ui.metadataAuthorLabel);
        m_ui.metadataCopyrightPanel = addRow(form, m_ui.metadataPanel, "Copyright:", m_ui.metadataCopyrightLabel);
        m_ui.metadataUserCommentPanel = addRow(form, m_ui.metadataPanel, "Comment:", m_ui.metadataUserCommentLabel);
        m_ui.metadataInstructionsPanel =
            addRow(form, m_ui.metadataPanel, "Instructions:", m_ui.metadataInstructionsLabel);
    }
    add(m_ui.metadataPanel);

    m_ui.cameraInfoPanel = new QWidget(panel);
    {
        auto* grid = new QVBoxLayout(m_ui.cameraInfoPanel);
        grid->setContentsMargins(0, 0, 0, 0);
        // Assigns both members by reference, so the icon and the label can be reached by the
        // update methods after this.
        const auto line = [&](QLabel*& icon, QLabel*& label) {
            auto* row = new QHBoxLayout;
            icon = pictureView(m_ui.cameraInfoPanel);
            label = new QLabel(m_ui.cameraInfoPanel);
            row->addWidget(icon);
            row->addWidget(label, 1);
            grid->addLayout(row);
        };
        line(m_ui.cameraIconView, m_ui.cameraLabel);
        // No maker pictures ship: the camera keeps its generic picture.
        showPicture(*m_ui.cameraIconView, "MetadataCameraSymbol");
        line(m_ui.lensIconView, m_ui.lensLabel);
        auto* exposure = new QHBoxLayout;
        m_ui.cameraModeLabel = new QLabel(m_ui.cameraInfoPanel);
        m_ui.shutterSpeedLabel = new QLabel(m_ui.cameraInfoPanel);
        m_ui.apertureLabel = new QLabel(m_ui.cameraInfoPanel);
        m_ui.isoLabel = new QLabel(m_ui.cameraInfoPanel);
        m_ui.exposureCompensationLabel = new QLabel(m_ui.cameraInfoPanel);
        exposure->addWidget(m_ui.cameraModeLabel);
        exposure->addWidget(m_ui.shutterSpeedLabel);
        exposure->addWidget(m_ui.apertureLabel);
        exposure->addWidget(new QLabel(infoText("ISO"), m_ui.cameraInfoPanel));
        exposure->addWidget(m_ui.isoLabel);
        exposure->addWidget(new QLabel(QStringLiteral("±"), m_ui.cameraInfoPanel));
        exposure->addWidget(m_ui.exposureCompensationLabel);
        exposure->addStretch(1);
        grid->addLayout(exposure);
        auto* pictures = new QHBoxLayout;
        m_ui.meteringModeIcon = pictureView(m_ui.cameraInfoPanel);
        m_ui.whiteBalanceIcon = pictureView(m_ui.cameraInfoPanel);
        m_ui.flashIcon = pictureView(m_ui.cameraInfoPanel);
        // The label has a widget around it so that updateCameraRows can take the whole item out of
        // the line.
        m_ui.flashCompensationPanel = new QWidget(m_ui.cameraInfoPanel);
        auto* flashLine = new QHBoxLayout(m_ui.flashCompensationPanel);
        flashLine->setContentsMargins(0, 0, 0, 0);
        m_ui.flashCompensationLabel = new QLabel(m_ui.flashCompensationPanel);
        flashLine->addWidget(m_ui.flashCompensationLabel);
        pictures->addWidget(m_ui.meteringModeIcon);
        pictures->addWidget(m_ui.whiteBalanceIcon);
        pictures->addWidget(m_ui.flashIcon);
        pictures->addWidget(m_ui.flashCompensationPanel);
        pictures->addStretch(1);
        grid->addLayout(pictures);
    }
    add(m_ui.cameraInfoPanel);

    // The map lies inside the metadata section: without metadata neither shows.
    m_ui.mapPanel = new QWidget(m_ui.metadataPanel);
    {
        auto* box = new QVBoxLayout(m_ui.mapPanel);
        box->setContentsMargins(0, 6, 0, 0);
        m_ui.mapView = new CaptureLocationMapView(m_ui.mapPanel);
        // The map reports a selection by calling back into the panel. Deselecting passes the pin
        // too, but it is ignored because the panel tracks a single selection.
        m_ui.mapView->didSelect = [this](const std::shared_ptr<CaptureLocationAnnotation>& annotation) {
            mapViewDidSelect(annotation);
        };
        m_ui.mapView->didDeselect = [this](const std::shared_ptr<CaptureLocationAnnotation>&) { mapViewDidDeselect(); };
        box->addWidget(m_ui.mapView);
        auto* segments = new QHBoxLayout;
        segments->setSpacing(0);
        const auto segment = [&](QToolButton*& button, std::string_view title, int tag) {
            button = new QToolButton(m_ui.mapPanel);
            button->setText(infoText(title));
            button->setProperty("tag", tag);
            // The click passes the captured tag to handleMapsButton; the property set above merely
            // carries the same number on the button.
            connect(button, &QToolButton::clicked, this, [this, tag] { handleMapsButton(tag); });
            segments->addWidget(button);
        };
        segments->addStretch(1);
        segment(m_ui.centerMapButton, "Center", centerSegmentTag);
        segment(m_ui.mapOptionsButton, "Map Options…", optionsSegmentTag);
        box->addLayout(segments);
    }
    // The cast holds because the metadata panel was given a form layout above. The map becomes its
    // last row and spans both columns.
    static_cast<QFormLayout*>(m_ui.metadataPanel->layout())->addRow(m_ui.mapPanel);
    // Stays hidden until updateCaptureLocation has a coordinate to centre on.
    m_ui.mapPanel->hide();

    m_ui.xmpButton = new QPushButton(infoText("Show XMP Metadata…"), panel);
    connect(m_ui.xmpButton, &QPushButton::clicked, this, [this] { showXMPMetadata(); });
    add(m_ui.xmpButton);
    return panel;
}

void InfoToolViewController::updateTargetIndicator() {
    const auto tool = infoTool();
    // The panel's common indicator shows the selected page, and the layer indicator below shows
    // the target canvas. A missing target becomes an empty list and not a list holding null.
    if (ToolTargetIndicatorView* indicator = panelUi().toolTargetIndicator) {
        const auto page = tool->selectedPage();
        indicator->setTargets(page ? std::vector<std::shared_ptr<ThumbnailProvider>>{page}
                                   : std::vector<std::shared_ptr<ThumbnailProvider>>{});
    }
    if (m_ui.layerIndicator) {
        const auto canvas = tool->targetCanvas();
        m_ui.layerIndicator->setTargets(canvas ? std::vector<std::shared_ptr<ThumbnailProvider>>{canvas}
                                               : std::vector<std::shared_ptr<ThumbnailProvider>>{});
    }
}

// Asks for the tool even before the view is loaded, so a panel whose tool is gone stops here in
// either state. The update methods called below test the view again, because some of them are
// reached by other ways as well.
void InfoToolViewController::updateControlsFromTool() {
    (void)infoTool();
    // The controls are made with the view, which refreshes them before it shows.
    if (!isViewLoaded()) {
        return;
    }
    updateTargetIndicator();
    // Brings the menu in line with m_sizeUnit, the unit that updateDocumentProperties measures in
    // further down.
    selectSizeUnitItem();
    // The file type is kept current but not shown: the document's title bar names it.
    m_ui.fileTypeLabelPanel->hide();
    updateImportIssues();
    updateFileType();
    updateDocumentProperties();
    updateColorProperties();
    updateCanvasProperties();
    updateMetadata();
}

void InfoToolViewController::viewWillAppear() {
    ToolViewController::viewWillAppear();
    const auto tool = infoTool();
    const auto controller = tool->imageDocumentController();
    const auto document = controller ? controller->document() : nullptr;
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Removing first keeps a second appearance without a disappearance between from registering
    // the observer twice.
    center.removeObserver(this);
    // Watches the document found at this moment, so a changed file type reaches the label without
    // a full refresh. The last argument is the key under which removeObserver finds the entry
    // again.
    center.addObserver(
        imageKitDocumentFileTypeDidChangeNotification, document.get(),
        [this](const fnd::Notification&) { updateFileType(); }, this);
}

void InfoToolViewController::viewWillDisappear() {
    ToolViewController::viewWillDisappear();
    // A hidden panel gets no file type notices; the observer is registered afresh when it appears.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void InfoToolViewController::selectSizeUnitItem() {
    // Holds back the combo box's signals while code moves the selection, since nothing has been
    // chosen by the user.
    const QSignalBlocker quiet(m_ui.sizeUnitButton);
    const int index = m_ui.sizeUnitButton->findData(static_cast<int>(m_sizeUnit));
    // findData gives -1 for a unit that is not in the list, and the selection then stays as it is.
    if (index >= 0) {
        m_ui.sizeUnitButton->setCurrentIndex(index);
    }
}

void InfoToolViewController::updateImportIssues() {
    if (!isViewLoaded()) {
        return;
    }
    const auto page = infoTool()->selectedPage();
    if (!page) {
        m_ui.issuesPanel->hide();
        return;
    }
    std::vector<std::string> lines;
    for (const auto& [id, issue] : page->importIssues()) {
        // An entry may hold no issue; such an entry adds no line, and a page with nothing else
        // keeps the section hidden.
        if (issue) {
            lines.push_back(issue->localizedDescription());
        }
    }
    m_ui.issuesLabel->setText(infoQs(joined(lines, "\n")));
    m_ui.issuesPanel->setVisible(!lines.empty());
}

void InfoToolViewController::updateFileType() {
    // Needed here because the file type notification also leads to this method, apart from any
    // refresh.
    if (!isViewLoaded()) {
        return;
    }
    const auto controller = infoTool()->imageDocumentController();
    // A missing controller, document, type or known content type passes down this chain as null
    // and ends in the dash.
    const auto document = controller ? controller->document() : nullptr;
    const auto type = document ? document->fileType() : std::nullopt;
    const imageio::ContentType* content = type ? imageio::contentType(*type) : nullptr;
    m_ui.fileTypeLabel->setText(
        content && !content->description.empty()
            ? QString::fromUtf8(content->description.data(), static_cast<qsizetype>(content->description.size()))
            : QStringLiteral("–"));
}

void InfoToolViewController::updateDocumentProperties() {
    if (!isViewLoaded()) {
        return;
    }
    const auto page = infoTool()->selectedPage();
    // Without a page, or with one outside a container, the labels keep the text they had.
    if (!page || !page->pageContainer()) {
        return;
    }
    const auto size = page->size();
    const double resolution = page->resolution();
    // Pixels divided by pixels per inch give inches, which are then converted: 3000 pixels at 300
    // per inch are 10 inches, shown as 25.4 in centimeters. A number that cannot be formatted
    // becomes a dash.
    const auto length = [&](double pixels) {
        return formatDecimal(inchesInUnit(pixels / resolution, m_sizeUnit), 0, 2).value_or("–");
    };
    m_ui.sizeLabel->setText(
        infoQs(fillPlaceholders(localizedString("%@ × %@ %@"), "%@",
                                {length(static_cast<double>(size.width)), length(static_cast<double>(size.height)),
                                 abbreviation(m_sizeUnit)})));
    m_ui.pixelSizeLabel->setText(infoQs(pixelSize(size.width, size.height)));
    m_ui.resolutionLabel->setText(
        infoQs(fillPlaceholders(resolutionFormat(), "%@", {formatDecimal(resolution, 0, 2).value_or("–")})));
    // The creation date comes from PageContainer, so a page in another kind of container shows a
    // dash.
    if (const auto container = std::dynamic_pointer_cast<PageContainer>(page->pageContainer())) {
        m_ui.dateLabel->setText(infoQs(formatDate(container->creationDate().timeIntervalSince1970())));
    } else {
        m_ui.dateLabel->setText(QStringLiteral("–"));
    }
}

void InfoToolViewController::updateColorProperties() {
    if (!isViewLoaded()) {
        return;
    }
    const auto page = infoTool()->selectedPage();
    // The labels are left untouched without a page; there is no row to hide here.
    if (!page) {
        return;
    }
    // An untagged picture has the device space: named as such rather than left blank.
    m_ui.colorSpaceLabel->setText(infoQs(qic::localizedName(page->colorSpace()).value_or("")));
    m_ui.bitDepthLabel->setText(
        infoQs(fillPlaceholders(localizedString("%i Bits"), "%i", {std::to_string(page->bitDepth())})));
}

void InfoToolViewController::updateCanvasProperties() {
    if (!isViewLoaded()) {
        return;
    }
    const auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(infoTool()->targetCanvas());
    // Covers both a missing target and a canvas that is not paintable.
    if (!canvas) {
        m_ui.canvasPropertiesPanel->hide();
        return;
    }
    m_ui.canvasPropertiesPanel->show();
    // The section stays visible for a canvas without pixels, with a dash for its size.
    if (const auto& buffer = canvas->pixelBuffer()) {
        const auto size = (*buffer)->size();
        std::string line = pixelSize(size.width, size.height);
        // Megapixels are added just for pictures with camera data: 4000 × 3000 is 12,000,000
        // pixels and adds 12MP. Both sides become double before the multiplication, so large sizes
        // cannot overflow an integer.
        if (const auto& metadata = canvas->metadata(); metadata && metadata->hasCameraInfo()) {
            const double megapixels = static_cast<double>(size.width) * static_cast<double>(size.height) / 1'000'000.0;
            if (const auto count = formatDecimal(megapixels, 0, 1)) {
                line += " – " + *count + "MP";
            }
        }
        m_ui.canvasSizeLabel->setText(infoQs(line));
    } else {
        m_ui.canvasSizeLabel->setText(QStringLiteral("–"));
    }
    if (const auto mask = std::dynamic_pointer_cast<PaintableMaskCanvas>(canvas)) {
        // The gray is held between 0 and 1 before it becomes a screen colour, so a value of 1.3
        // shows as white.
        const float gray = std::clamp(mask->backgroundColor().gray(), 0.0f, 1.0f);
        m_maskBackgroundColor = QColor::fromRgbF(gray, gray, gray);
        QPalette palette = m_ui.maskBackgroundSwatch->palette();
        palette.setColor(QPalette::Window, m_maskBackgroundColor);
        m_ui.maskBackgroundSwatch->setPalette(palette);
        m_ui.maskBackgroundSwatch->update();
        // Shown again explicitly because an earlier canvas that was no mask may have hidden it.
        m_ui.maskBackgroundPanel->show();
    } else {
        m_ui.maskBackgroundPanel->hide();
    }
}

void InfoToolViewController::updateMetadata() {
    if (!isViewLoaded()) {
        return;
    }
    // Runs before the new metadata is read, so popovers and pins of the previous canvas are gone
    // whichever way this method ends. Closing a popover calls popoverDidClose, which should still
    // see the old selection.
    resetMap();
    const auto metadata = targetMetadata();
    if (!metadata) {
        // The title label lies outside the metadata panel, so hiding that panel would leave an old
        // title standing.
        m_ui.titleLabel->hide();
        m_ui.metadataPanel->hide();
        m_ui.cameraInfoPanel->hide();
        // No pin stays behind for a canvas without metadata: the map's commands beep.
        m_captureLocationAnnotation.reset();
        m_ui.mapPanel->hide();
        return;
    }
    // The headline is preferred; without one, the titles are shown one to a line. An empty list of
    // titles counts as no title and hides the label.
    std::optional<std::string> title = metadata->headline();
    if (!title) {
        if (const auto titles = metadata->titles(); titles && !titles->empty()) {
            title = joined(*titles, "\n");
        }
    }
    m_ui.titleLabel->setText(infoQs(title.value_or("")));
    m_ui.titleLabel->setVisible(title.has_value());

    // The text is set even when the value is missing, so a hidden row does not keep the words of
    // the previous picture.
    const auto showText = [](QWidget* row, QLabel* label, const std::optional<std::string>& value) {
        label->setText(infoQs(value.value_or("")));
        row->setVisible(value.has_value());
    };
    // A list is shown as one entry to a line, and a missing list hides the row in the same way as
    // missing text.
    const auto showList = [&](QWidget* row, QLabel* label, const std::optional<std::vector<std::string>>& value) {
        showText(row, label, value ? std::optional(joined(*value, "\n")) : std::nullopt);
    };
    showList(m_ui.metadataSubjectPanel, m_ui.metadataSubjectLabel, metadata->subject());
    showText(m_ui.metadataDescriptionPanel, m_ui.metadataDescriptionLabel, metadata->description());
    std::optional<std::string> stars;
    // A rating of 3 gives ★★★☆☆. The value -1, which XMP uses for a rejected picture, gets the
    // cross. For 0 and other numbers outside 1 to 5 stars stays empty and the row is hidden.
    if (const auto rating = metadata->starRating()) {
        if (*rating == -1) {
            stars = "❌";
        } else if (*rating >= 1 && *rating <= 5) {
            // Gives the optional a string first, because the loop appends to its content.
            stars = std::string();
            for (std::int64_t i = 0; i < 5; ++i) {
                *stars += i < *rating ? "★" : "☆";
            }
        }
    }
    showText(m_ui.metadataStarRatingPanel, m_ui.metadataStarRatingLabel, stars);
    showList(m_ui.metadataPersonsPanel, m_ui.metadataPersonsLabel, metadata->depictedPersons());
    std::optional<std::string> date;
    if (const auto taken = metadata->dateTimeOriginal()) {
        // Converted to seconds as a double, the unit formatDate takes, whatever the clock's own
        // tick is.
        const double seconds = std::chrono::duration<double>(taken->time_since_epoch()).count();
        date = formatDate(seconds);
    }
    showText(m_ui.metadataDatePanel, m_ui.metadataDateLabel, date);
    showText(m_ui.metadataAuthorPanel, m_ui.metadataAuthorLabel, metadata->displayAuthor());
    showText(m_ui.metadataCopyrightPanel, m_ui.metadataCopyrightLabel, metadata->copyright());
    showText(m_ui.metadataUserCommentPanel, m_ui.metadataUserCommentLabel, metadata->userComment());
    showText(m_ui.metadataInstructionsPanel, m_ui.metadataInstructionsLabel, metadata->instructions());
    updateCameraRows(*metadata);
    updateCaptureLocation(*metadata);
    // Shown last, when the rows and the map have their final state, so the panel does not appear
    // with old contents.
    m_ui.metadataPanel->show();
}

std::optional<qic::ImageMetadata> InfoToolViewController::targetMetadata() const {
    const auto owner = std::dynamic_pointer_cast<qic::ImageMetadataOwner>(infoTool()->targetCanvas());
    // Gives nothing for a missing canvas and for one that owns no metadata. The result is a value
    // of its own, so changing it does not alter the canvas.
    return owner ? owner->metadata() : std::nullopt;
}

void InfoToolViewController::resetMap() {
    for (QWidget* content :
         {static_cast<QWidget*>(m_mapOptions.data()), static_cast<QWidget*>(m_ui.mapCalloutPopover.data())}) {
        if (content) {
            // Closes the popover around the content and not just the content, which would leave an
            // empty frame on screen.
            content->window()->close();
        }
    }
    m_ui.mapView->removeOverlays();
    m_ui.mapView->removeAnnotations();
}

void InfoToolViewController::updateCaptureLocation(const qic::ImageMetadata& metadata) {
    auto annotation = std::make_shared<CaptureLocationAnnotation>();
    annotation->title = localizedString("Capture Location");
    // Stored before the position is known, because the geocoder's answer is accepted only if this
    // is still the panel's pin. A refresh makes a new pin, and that outdates requests sent for the
    // old one.
    m_captureLocationAnnotation = annotation;
    // A recorded position wins over a written address and needs no lookup, so the map can show at
    // once.
    if (const auto gps = metadata.gpsLocation()) {
        annotation->coordinate = *gps;
        m_ui.mapView->setCenterCoordinate(*gps);
        m_ui.mapView->addAnnotation(annotation);
        // The overlay joins the position with its recorded error and is left out when the metadata
        // has none.
        if (const auto error = metadata.gpsPositioningError()) {
            m_ui.mapView->addOverlay({*gps, *error});
        }
        m_ui.mapPanel->show();
        return;
    }
    const auto location = metadata.locationCreated();
    if (!location) {
        // Without position and address the pin is dropped, so centring on it or opening it in maps
        // beeps.
        m_captureLocationAnnotation.reset();
        m_ui.mapPanel->hide();
        return;
    }
    // An address alone gives no coordinate, so the map stays hidden until the geocoder answers.
    // Without a geocoder, or without a usable answer, it remains so.
    m_ui.mapPanel->hide();
    annotation->postalAddress = postalAddress(*location);
    const auto coder = geocoder();
    if (!coder) {
        return;
    }
    // The answer may come after the panel is gone. The guarded pointer turns null then, and the
    // weak pointer keeps a waiting request from holding on to a replaced pin.
    const QPointer<InfoToolViewController> self(this);
    const std::weak_ptr<CaptureLocationAnnotation> asked = annotation;
    coder->geocodePostalAddress(*annotation->postalAddress, [self, asked](std::vector<Placemark> placemarks) {
        const auto pin = asked.lock();
        // An answer for a pin the panel has replaced since (another canvas, a newer refresh)
        // is dropped.
        if (!self || !pin || self->m_captureLocationAnnotation != pin || placemarks.empty() ||
            !placemarks.front().location) {
            return;
        }
        // The pin gets its coordinate before it is added and before the panel shows, so it does
        // not appear in a wrong place first.
        pin->coordinate = *placemarks.front().location;
        self->m_ui.mapView->addAnnotation(pin);
        self->m_ui.mapView->setCenterCoordinate(pin->coordinate);
        self->m_ui.mapPanel->show();
    });
}

void InfoToolViewController::showAddress(CaptureLocationDetailCalloutAccessoryView& callout,
                                         const PostalAddress& address) {
    // Replaces whatever the label held, whether the address was known at once or came from a
    // lookup.
    callout.addressLabel->setText(infoQs(mailingAddress(address)));
}

void InfoToolViewController::mapViewDidSelect(const std::shared_ptr<CaptureLocationAnnotation>& annotation) {
    const auto metadata = targetMetadata();
    // The canvas may have lost its metadata since the pin was drawn; a beep then stands in for the
    // callout.
    if (!metadata || !annotation) {
        systemBeep();
        return;
    }
    // Remembered weakly, and before the popover opens, because popoverDidClose uses it to tell
    // whether the map still has a selection to undo.
    m_selectedAnnotation = annotation;
    // Made without a parent; LocationPopover takes it over further down and deletes it along with
    // itself.
    auto* callout = new CaptureLocationDetailCalloutAccessoryView;
    callout->annotation = annotation;
    const auto gps = metadata->gpsLocation();
    // A pin that was found from an address has no recorded position, so its coordinate rows are
    // hidden.
    callout->gpsPanel->setVisible(gps.has_value());
    const auto orDash = [](const std::optional<std::string>& value) {
        return value ? infoQs(*value) : QStringLiteral("–");
    };
    callout->latitudeLabel->setText(orDash(metadata->displayGPSLatitude()));
    callout->longitudeLabel->setText(orDash(metadata->displayGPSLongitude()));
    const auto altitude = metadata->displayGPSAltitude();
    callout->altitudePanel->setVisible(altitude.has_value());
    callout->altitudeLabel->setText(orDash(altitude));
    // Connected with the panel as context, so the click is cut off if the panel goes first.
    connect(callout->openInMapsButton, &QPushButton::clicked, this, [this] { openCaptureLocationInMaps(); });
    connect(callout->clearButton, &QPushButton::clicked, this, [this] { clearLocationData(); });
    // An address is already there when the pin came from one or when an earlier lookup stored it,
    // and then no request is sent. The lookup below also needs a recorded position.
    if (annotation->postalAddress) {
        showAddress(*callout, *annotation->postalAddress);
    } else if (const auto coder = gps ? geocoder() : nullptr) {
        const QPointer<InfoToolViewController> self(this);
        // The callout closes easily, so it is guarded separately from the panel: it can be gone
        // while the panel and the pin remain.
        const QPointer<CaptureLocationDetailCalloutAccessoryView> shown(callout);
        const std::weak_ptr<CaptureLocationAnnotation> asked = annotation;
        coder->reverseGeocodeLocation(*gps, [self, shown, asked](std::vector<Placemark> placemarks) {
            const auto pin = asked.lock();
            if (!self || !pin || placemarks.empty()) {
                return;
            }
            const Placemark& first = placemarks.front();
            if (first.postalAddress) {
                // Stored on the pin even if the callout has closed, so the next callout for it
                // shows the address without asking again.
                pin->postalAddress = first.postalAddress;
            }
            if (shown) {
                if (first.postalAddress) {
                    self->showAddress(*shown, *first.postalAddress);
                } else {
                    // The place's name stands in when the answer has no postal address.
                    shown->addressLabel->setText(infoQs(first.name));
                }
            }
        });
    }
    // Recorded before the popover shows, so resetMap, mapViewDidDeselect and the destructor can
    // reach it from then on.
    m_ui.mapCalloutPopover = callout;
    auto* popover = new LocationPopover(callout, m_ui.mapView, [this] { popoverDidClose(); });
    const QRectF marker = m_ui.mapView->markerRect(*annotation);
    // The size has to be settled first, since the position is worked out from the height.
    popover->adjustSize();
    // The left edge meets the marker's right edge and the middle of the popover lies level with
    // the marker's: a height of 120 moves it up by 60. The map's coordinates are turned into
    // screen coordinates because a popup is a window.
    popover->move(m_ui.mapView->mapToGlobal(QPointF(marker.right(), marker.center().y())).toPoint() -
                  QPoint(0, popover->height() / 2));
    popover->show();
}

void InfoToolViewController::mapViewDidDeselect() {
    // The selection is forgotten before the popover closes. popoverDidClose then finds it expired
    // and does not ask the map to deselect again, which ends the loop between the two.
    m_selectedAnnotation.reset();
    if (m_ui.mapCalloutPopover) {
        m_ui.mapCalloutPopover->window()->close();
    }
}

void InfoToolViewController::popoverDidClose() {
    // Shared by the callout and the map options, so both members are emptied whichever of them
    // closed.
    m_mapOptions = nullptr;
    m_ui.mapCalloutPopover = nullptr;
    // Still set when the user closed the callout by clicking elsewhere, and the map's selection
    // has to follow. The callout pointer is already null here, so if the map reports the change
    // back, mapViewDidDeselect has nothing left to close.
    if (!m_selectedAnnotation.expired()) {
        m_ui.mapView->deselectAnnotation();
    }
}

void InfoToolViewController::handleMapsButton(int segmentTag) {
    switch (segmentTag) {
    case centerSegmentTag:
        centerOnCaptureLocation();
        break;
    case optionsSegmentTag: {
        auto* options = new MapOptionsViewController(m_ui.mapView);
        // Kept so that a refresh or the panel's destruction can find this popover through its
        // content.
        m_mapOptions = options;
        auto* popover = new LocationPopover(options, m_ui.mapOptionsButton, [this] { popoverDidClose(); });
        popover->adjustSize();
        // Below the options segment, which is the right half of the control.
        popover->move(m_ui.mapOptionsButton->mapToGlobal(QPoint(0, m_ui.mapOptionsButton->height())));
        popover->show();
        break;
    }
    default:
        break;
    }
}

void InfoToolViewController::centerOnCaptureLocation() {
    if (!m_captureLocationAnnotation) {
        systemBeep();
        return;
    }
    // Centring may zoom in but not out: a span of 2 degrees shrinks to 0.05, while one of 0.01
    // stays. Latitude and longitude are limited separately.
    const CoordinateSpan span = m_ui.mapView->region().span;
    m_ui.mapView->setRegion({m_captureLocationAnnotation->coordinate,
                             {std::min(span.latitudeDelta, 0.05), std::min(span.longitudeDelta, 0.05)}});
}

void InfoToolViewController::openCaptureLocationInMaps() {
    if (!m_captureLocationAnnotation) {
        systemBeep();
        return;
    }
    const LocationCoordinate2D& at = m_captureLocationAnnotation->coordinate;
    // The geo URI of RFC 5870; the desktop hands it to its maps application.
    const QUrl url(QStringLiteral("geo:%1,%2").arg(at.latitude, 0, 'f', 6).arg(at.longitude, 0, 'f', 6));
    // Calling an empty std::function would throw, so an emptied openURL is passed over.
    if (openURL) {
        openURL(url);
    }
}

void InfoToolViewController::clearLocationData() {
    const auto owner = std::dynamic_pointer_cast<qic::ImageMetadataOwner>(infoTool()->targetCanvas());
    // A separate value is edited and handed back through setMetadata below; changing it here would
    // not reach the canvas by itself.
    auto metadata = owner ? owner->metadata() : std::nullopt;
    if (!metadata) {
        return;
    }
    try {
        metadata->removeLocationData();
    } catch (...) {
        presentError(std::current_exception());
    }
    // Written back after a failure too: the removal is all or nothing.
    owner->setMetadata(std::move(metadata));
}

// The map view itself holds the setting, so there is no second copy to keep in step.
void InfoToolViewController::toggleMapScale() { m_ui.mapView->setShowsScale(!m_ui.mapView->showsScale()); }

void InfoToolViewController::selectMapType(std::optional<int> tag) {
    // No tag counts as 0, and 0 like other unlisted numbers selects the standard map.
    switch (tag.value_or(0)) {
    case 1:
        m_ui.mapView->setMapType(MapType::hybrid);
        break;
    case 2:
        m_ui.mapView->setMapType(MapType::satellite);
        break;
    default:
        m_ui.mapView->setMapType(MapType::standard);
        break;
    }
}

void InfoToolViewController::updateCameraRows(const qic::ImageMetadata& metadata) {
    const auto orDash = [](const std::optional<std::string>& value) {
        return value ? infoQs(*value) : QStringLiteral("–");
    };
    // Decides about the whole section; the rows below are filled in either case, so none keeps a
    // value from the picture before.
    m_ui.cameraInfoPanel->setVisible(metadata.hasCameraInfo());
    m_ui.cameraLabel->setText(orDash(metadata.displayCameraModel()));
    showPicture(*m_ui.lensIconView, lensPicture(metadata));
    m_ui.lensLabel->setText(orDash(metadata.displayLensInfo()));
    m_ui.cameraModeLabel->setText(QString::fromUtf8(exposureModeLetter(metadata)));
    m_ui.shutterSpeedLabel->setText(orDash(metadata.displayShutterSpeed()));
    m_ui.apertureLabel->setText(orDash(metadata.displayAperture()));
    m_ui.isoLabel->setText(orDash(metadata.displayISO()));
    m_ui.exposureCompensationLabel->setText(orDash(metadata.displayExposureCompensation()));
    // An unrecorded flash counts as one that did not fire.
    const bool fired = metadata.flashDidFire().value_or(false);
    const auto flashCompensation = metadata.displayFlashCompensation();
    m_ui.flashCompensationLabel->setText(infoQs(flashCompensation.value_or("")));
    // Compensation is shown only for a flash that fired and has a value recorded, even though the
    // label's text is set above regardless.
    m_ui.flashCompensationPanel->setVisible(fired && flashCompensation.has_value());
    showPicture(*m_ui.meteringModeIcon, meteringPicture(metadata));
    showPicture(*m_ui.whiteBalanceIcon, whiteBalancePicture(metadata));
    if (fired) {
        // Red-eye reduction is tested first, so a flash that fired automatically with it shows the
        // red-eye picture.
        showPicture(*m_ui.flashIcon, metadata.flashRedEyeMode().value_or(false)           ? "MetadataFlashRedEye"
                                     : metadata.flashMode() == Metadata::FlashMode::auto_ ? "MetadataFlashAuto"
                                                                                          : "MetadataFlash");
        m_ui.flashIcon->show();
    } else {
        m_ui.flashIcon->hide();
    }
}

void InfoToolViewController::clearImportIssues() {
    // Held weakly, so a page closed before the queued step runs is not kept alive for it. With no
    // page selected the later lock fails and nothing happens.
    std::weak_ptr<Page> page = infoTool()->selectedPage();
    // Queued to run after the button's click handler has returned, so the section is not changed
    // from within the click that asked for it.
    dispatch::mainQueue()->async([page] {
        if (const auto strong = page.lock()) {
            strong->clearImportIssues();
        }
    });
}

void InfoToolViewController::updateSizeUnit() {
    (void)infoTool();
    // A number that is no known unit is passed over, and the last line then puts the menu back to
    // the unit in use.
    if (const auto unit = imageSizeUnit(m_ui.sizeUnitButton->currentData().toInt())) {
        // Percent and pixels mean nothing for a length here.
        const auto length = static_cast<ImageSizeUnit>(std::max(static_cast<int>(*unit), 2));
        // Choosing the unit already in use changes nothing, so the sizes are not worked out again.
        if (length != m_sizeUnit) {
            m_sizeUnit = length;
            updateDocumentProperties();
        }
    }
    // Runs in every case, because the limit above may have settled on a unit other than the one
    // picked.
    selectSizeUnitItem();
}

void InfoToolViewController::showXMPMetadata() {
    // One window at a time: its pointer is emptied when the dialog finishes, and until then
    // another request beeps.
    if (m_xmpWindow) {
        systemBeep();
        return;
    }
    const auto owner = std::dynamic_pointer_cast<qic::ImageMetadataOwner>(infoTool()->targetCanvas());
    const auto metadata = owner ? owner->metadata() : std::nullopt;
    const auto packet = metadata ? metadata->xmpData() : std::nullopt;
    // A canvas without metadata and metadata without a packet both end here.
    if (!packet) {
        systemBeep();
        return;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(packet->data()), static_cast<qsizetype>(packet->size()));
    // Stateless makes an incomplete character at the end of the packet an error; otherwise the
    // decoder would hold it back for a next piece of input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must be QString: decode returns a deferred result, and the conversion to a string
    // does the work. With auto, the error test below would run before anything was decoded.
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        systemBeep();
        return;
    }
    // The dialog belongs to the panel's window when there is one; an unloaded panel opens it
    // without a parent.
    QWidget* parent = isViewLoaded() ? view()->window() : nullptr;
    m_xmpWindow = new XMPWindow(parent);
    // Shown as plain text, so the packet's XML tags stay readable and are not taken for markup.
    m_xmpWindow->ui().xmpScrollView->ui().textView->setPlainText(decoded);
    connect(m_xmpWindow, &QDialog::finished, this, [this] {
        if (m_xmpWindow) {
            // Deleted later because the dialog is still sending this signal. The pointer is
            // emptied right away, so the next request can open a new window.
            m_xmpWindow->deleteLater();
        }
        m_xmpWindow = nullptr;
    });
    // Returns at once and leaves the dialog modal to its window, which is why the cleanup hangs on
    // the finished signal and does not follow this call.
    m_xmpWindow->open();
}

} // namespace qik::ui
