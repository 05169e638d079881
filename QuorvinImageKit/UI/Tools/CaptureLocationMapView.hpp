// CaptureLocationMapView: the info panel's map of where a picture was taken. No map tiles
// are fetched: it draws a graticule of latitude and longitude around its centre, the pins it
// holds, circles to scale (the positioning error) and, where labels are shown, the degrees of
// its lines and a pin's coordinates as text. The standard map is light and labelled, the
// satellite map dark without labels, the hybrid map dark with labels. The wheel zooms about
// the centre; a click on a pin selects it, a click elsewhere deselects it.
//
// The region is kept as set (centre and spans in degrees); drawing fits the whole region into
// the view at one scale, so circles stay round. Main thread.
#pragma once

#include "QuorvinImageKit/UI/Tools/CaptureLocation.hpp"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace qik::ui {

enum class MapType { standard, satellite, hybrid };

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
    friend bool operator==(const CoordinateSpan&, const CoordinateSpan&) = default;
};

struct CoordinateRegion {
    LocationCoordinate2D center;
    CoordinateSpan span;
};

// A circle on the ground: a centre and a radius in metres.
struct MapCircle {
    LocationCoordinate2D center;
    double radius = 0;
};

class CaptureLocationMapView final : public QWidget {
public:
    // Metres per degree of latitude (and of longitude at the equator).
    static constexpr double metersPerDegree = 111'320;

    explicit CaptureLocationMapView(QWidget* parent = nullptr);

    [[nodiscard]] const CoordinateRegion& region() const { return m_region; }
    void setRegion(const CoordinateRegion& region);
    void setCenterCoordinate(const LocationCoordinate2D& center);

    [[nodiscard]] MapType mapType() const { return m_mapType; }
    void setMapType(MapType type);
    [[nodiscard]] bool showsScale() const { return m_showsScale; }
    void setShowsScale(bool shows);

    [[nodiscard]] const std::vector<std::shared_ptr<CaptureLocationAnnotation>>& annotations() const {
        return m_annotations;
    }
    void addAnnotation(std::shared_ptr<CaptureLocationAnnotation> annotation);
    void removeAnnotations();
    [[nodiscard]] const std::vector<MapCircle>& overlays() const { return m_overlays; }
    void addOverlay(const MapCircle& circle);
    void removeOverlays();

    [[nodiscard]] std::shared_ptr<CaptureLocationAnnotation> selectedAnnotation() const { return m_selected.lock(); }
    // Selecting tells the delegate's didSelect, deselecting its didDeselect (only when one
    // was selected).
    void selectAnnotation(const std::shared_ptr<CaptureLocationAnnotation>& annotation);
    void deselectAnnotation();
    std::function<void(const std::shared_ptr<CaptureLocationAnnotation>&)> didSelect;
    std::function<void(const std::shared_ptr<CaptureLocationAnnotation>&)> didDeselect;

    // Where things land in the view (points from the top-left corner).
    [[nodiscard]] QPointF pointForCoordinate(const LocationCoordinate2D& coordinate) const;
    [[nodiscard]] double metersPerPoint() const;
    // The pin's marker, its tip at the pin's coordinate.
    [[nodiscard]] QRectF markerRect(const CaptureLocationAnnotation& annotation) const;

    [[nodiscard]] QSize sizeHint() const override { return {240, 192}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // Four fifths of the width.
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CoordinateRegion m_region{{0, 0}, {1, 1}};
    MapType m_mapType = MapType::standard;
    bool m_showsScale = false;
    std::vector<std::shared_ptr<CaptureLocationAnnotation>> m_annotations;
    std::vector<MapCircle> m_overlays;
    std::weak_ptr<CaptureLocationAnnotation> m_selected;
};

// Text of a coordinate: "48.85837° N, 2.29448° E".
[[nodiscard]] QString coordinateText(const LocationCoordinate2D& coordinate);

} // namespace qik::ui
