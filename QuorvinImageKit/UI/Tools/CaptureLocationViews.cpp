/*
 * Builds the widget trees of the callout and of the map options and keeps the options in step with
 * a map. The map itself holds the settings: the handlers read its type or scale flag, change it
 * there, and then let updateControls() read everything back into the buttons and check boxes.
 * Refreshing cannot call a handler again, because the handlers hang on clicked, which setChecked()
 * does not emit. The helpers hand the widgets they make back through reference parameters, so the
 * public pointers are set once a constructor has run.
 */
#include "QuorvinImageKit/UI/Tools/CaptureLocationViews.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qik::ui {
namespace {

QString captureText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

// Returns the row and hands its value label back through the reference. A caller that keeps the
// row, as the altitude does, can hide caption and value together.
QWidget* valueRow(QWidget* parent, std::string_view caption, QLabel*& value) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(captureText(caption), row);
    // Lines the values up under each other as long as no translated caption is wider than 70.
    title->setMinimumWidth(70);
    value = new QLabel(row);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(title);
    line->addWidget(value, 1);
    return row;
}

// A map choice: a framed picture of the map kind above its caption.
QWidget* mapChoice(QWidget* parent, bool dark, int tag, QFrame*& highlight, QLabel*& caption, QToolButton*& button,
                   std::string_view title) {
    auto* column = new QWidget(parent);
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    highlight = new QFrame(column);
    highlight->setFrameShape(QFrame::Box);
    highlight->setLineWidth(2);
    auto* inside = new QVBoxLayout(highlight);
    inside->setContentsMargins(2, 2, 2, 2);
    button = new QToolButton(highlight);
    button->setProperty("tag", tag);
    button->setFixedSize(64, 48);
    button->setAutoRaise(true);
    button->setStyleSheet(dark ? QStringLiteral("background: #1e2b33;") : QStringLiteral("background: #efebe3;"));
    inside->addWidget(button);
    caption = new QLabel(captureText(title), column);
    caption->setAlignment(Qt::AlignCenter);
    box->addWidget(highlight, 0, Qt::AlignHCenter);
    box->addWidget(caption);
    return column;
}

// A plain box frame draws its border in the WindowText colour, so a clear colour hides the border
// while the frame keeps its size and the choices do not shift. The accent comes from the Highlight
// role, which is not changed here, so repeated calls find the same colour. The property is what
// isTransparent() reads.
void setHighlighted(QFrame& frame, bool highlighted) {
    frame.setProperty("transparent", !highlighted);
    QPalette palette = frame.palette();
    const QColor accent = frame.palette().color(QPalette::Active, QPalette::Highlight);
    palette.setColor(QPalette::WindowText, highlighted ? accent : QColor(Qt::transparent));
    frame.setPalette(palette);
}

void setEmphasis(QLabel& label, bool primary) {
    QFont font = label.font();
    font.setWeight(primary ? QFont::Medium : QFont::Normal);
    label.setFont(font);
    QPalette palette = label.palette();
    QColor color = label.palette().color(QPalette::Active, QPalette::WindowText);
    if (!primary) {
        color.setAlphaF(0.55f);
    }
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

} // namespace

CaptureLocationDetailCalloutAccessoryView::CaptureLocationDetailCalloutAccessoryView(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    addressPanel = new QWidget(this);
    {
        auto* box = new QVBoxLayout(addressPanel);
        box->setContentsMargins(0, 0, 0, 0);
        addressLabel = new QLabel(addressPanel);
        addressLabel->setWordWrap(true);
        addressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box->addWidget(addressLabel);
    }
    column->addWidget(addressPanel);
    gpsPanel = new QWidget(this);
    {
        auto* box = new QVBoxLayout(gpsPanel);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(valueRow(gpsPanel, "Latitude:", latitudeLabel));
        box->addWidget(valueRow(gpsPanel, "Longitude:", longitudeLabel));
    }
    column->addWidget(gpsPanel);
    altitudePanel = valueRow(this, "Altitude:", altitudeLabel);
    column->addWidget(altitudePanel);
    // Made without a parent; addLayout() below hands it to the column. The buttons are children of
    // the view from the start.
    auto* buttons = new QHBoxLayout;
    openInMapsButton = new QPushButton(captureText("Open in Maps"), this);
    clearButton = new QPushButton(captureText("Clear Location"), this);
    clearButton->setProperty("destructive", true);
    QPalette red = clearButton->palette();
    red.setColor(QPalette::ButtonText, QColor(0xd0, 0x21, 0x1b));
    clearButton->setPalette(red);
    buttons->addWidget(openInMapsButton);
    buttons->addWidget(clearButton);
    column->addLayout(buttons);
}

// The closing updateControls() needs both the finished controls and the map, so it comes last, and
// a null map already stops the program here.
MapOptionsViewController::MapOptionsViewController(CaptureLocationMapView* mapView, QWidget* parent)
    : QWidget(parent), m_mapView(mapView) {
    auto* column = new QVBoxLayout(this);
    auto* choices = new QHBoxLayout;
    choices->addWidget(
        mapChoice(this, false, standardMapTag, defaultMapHighlight, defaultMapLabel, defaultMapButton, "Standard"));
    choices->addWidget(mapChoice(this, true, satelliteMapTag, satelliteMapHighlight, satelliteMapLabel,
                                 satelliteMapButton, "Satellite"));
    column->addLayout(choices);
    showLabelsCheckbox = new QCheckBox(captureText("Show Labels"), this);
    showScaleCheckbox = new QCheckBox(captureText("Show Scale"), this);
    column->addWidget(showLabelsCheckbox);
    column->addWidget(showScaleCheckbox);
    connect(defaultMapButton, &QToolButton::clicked, this, [this] { updateMapType(standardMapTag); });
    connect(satelliteMapButton, &QToolButton::clicked, this, [this] { updateMapType(satelliteMapTag); });
    connect(showLabelsCheckbox, &QCheckBox::clicked, this, [this] { toggleLabels(); });
    connect(showScaleCheckbox, &QCheckBox::clicked, this, [this] { toggleScale(); });
    updateControls();
}

// Reads the mark left by setHighlighted(). A frame that never went through it has no such property
// and counts as not transparent.
bool MapOptionsViewController::isTransparent(const QFrame& highlight) {
    return highlight.property("transparent").toBool();
}

// The QPointer turns null when the map is destroyed, so a map that is gone is caught here instead
// of being used through a dangling pointer.
CaptureLocationMapView& MapOptionsViewController::map() const {
    if (!m_mapView) {
        QTK_FATAL("Internal inconsistency: The map options have no map.");
    }
    return *m_mapView;
}

// Hybrid counts as the satellite choice with labels. Standard gives a checked but disabled labels
// box, hybrid a checked and enabled one, satellite an unchecked and enabled one.
void MapOptionsViewController::updateControls() {
    const CaptureLocationMapView& view = map();
    const bool standard = view.mapType() == MapType::standard;
    setHighlighted(*defaultMapHighlight, standard);
    setHighlighted(*satelliteMapHighlight, !standard);
    setEmphasis(*defaultMapLabel, standard);
    setEmphasis(*satelliteMapLabel, !standard);
    showLabelsCheckbox->setChecked(view.mapType() != MapType::satellite);
    showLabelsCheckbox->setEnabled(!standard);
    showScaleCheckbox->setChecked(view.showsScale());
}

void MapOptionsViewController::updateMapType(int tag) {
    CaptureLocationMapView& view = map();
    switch (tag) {
    case standardMapTag:
        view.setMapType(MapType::standard);
        break;
    case satelliteMapTag:
        // Without this test, a click on the choice already in use would turn the labels of a plain
        // satellite map back on.
        if (view.mapType() == MapType::standard) {
            view.setMapType(MapType::hybrid);
        }
        break;
    default:
        QTK_FATAL("Internal inconsistency: MapOptionsViewController has no map choice of that tag.");
    }
    updateControls();
}

// Switches between satellite and hybrid; a standard map stays as it is. A clicked check box has
// already flipped itself, so the refresh at the end sets it to what the map really holds.
void MapOptionsViewController::toggleLabels() {
    CaptureLocationMapView& view = map();
    if (view.mapType() == MapType::satellite) {
        view.setMapType(MapType::hybrid);
    } else if (view.mapType() == MapType::hybrid) {
        view.setMapType(MapType::satellite);
    }
    updateControls();
}

void MapOptionsViewController::toggleScale() {
    CaptureLocationMapView& view = map();
    view.setShowsScale(!view.showsScale());
    updateControls();
}

} // namespace qik::ui
