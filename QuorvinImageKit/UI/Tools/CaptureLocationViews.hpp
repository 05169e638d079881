// The two small views of the capture-location map: the content of a pin's callout (address,
// coordinates, altitude, "Open in Maps" and the destructive "Clear Location") and the
// map-options content (standard or satellite map, labels on the satellite map, the scale).
// The info panel makes, fills and shows them in popovers; the callout has no behaviour of its
// own. Main thread.
#pragma once

#include "QuorvinImageKit/UI/Tools/CaptureLocationMapView.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace qik::ui {

class CaptureLocationDetailCalloutAccessoryView final : public QWidget {
public:
    explicit CaptureLocationDetailCalloutAccessoryView(QWidget* parent = nullptr);

    QWidget* addressPanel = nullptr;
    QLabel* addressLabel = nullptr;
    QWidget* gpsPanel = nullptr;
    QLabel* latitudeLabel = nullptr;
    QLabel* longitudeLabel = nullptr;
    QWidget* altitudePanel = nullptr;
    QLabel* altitudeLabel = nullptr;
    QPushButton* openInMapsButton = nullptr;
    // Marked destructive (the "destructive" property, drawn in red).
    QPushButton* clearButton = nullptr;
    // The pin whose callout this is.
    std::weak_ptr<CaptureLocationAnnotation> annotation;
};

class MapOptionsViewController final : public QWidget {
public:
    // Tags of the two map choices.
    static constexpr int standardMapTag = 0;
    static constexpr int satelliteMapTag = 1;

    // The map must outlive the controller's use of it; without one the controls stop the
    // program when they are used.
    explicit MapOptionsViewController(CaptureLocationMapView* mapView, QWidget* parent = nullptr);

    QFrame* defaultMapHighlight = nullptr;
    QFrame* satelliteMapHighlight = nullptr;
    QLabel* defaultMapLabel = nullptr;
    QLabel* satelliteMapLabel = nullptr;
    QCheckBox* showLabelsCheckbox = nullptr;
    QCheckBox* showScaleCheckbox = nullptr;
    QToolButton* defaultMapButton = nullptr;
    QToolButton* satelliteMapButton = nullptr;

    [[nodiscard]] CaptureLocationMapView* mapView() const { return m_mapView; }
    // Whether a highlight frame is drawn clear.
    [[nodiscard]] static bool isTransparent(const QFrame& highlight);

    void updateControls();
    // 0: the standard map; 1: the satellite map, with labels when coming from the standard
    // map, unchanged when already a satellite map.
    void updateMapType(int tag);
    void toggleLabels();
    void toggleScale();

private:
    [[nodiscard]] CaptureLocationMapView& map() const;

    QPointer<CaptureLocationMapView> m_mapView;
};

} // namespace qik::ui
