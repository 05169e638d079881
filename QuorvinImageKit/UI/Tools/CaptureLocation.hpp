// What the info panel's capture-location section knows of a place: a postal address written
// as mailing-address lines, the map pin with its address once known, and the geocoder that
// turns addresses into places and back.
//
// No geocoding service ships: until the application installs a geocoder, pictures that carry
// only an address show no map and the pin's callout shows no address for a GPS position.
// A geocoder answers later, on the main thread; an answer may hold no placemark. Main thread.
#pragma once

#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qik::ui {

using LocationCoordinate2D = qic::ImageMetadata::LocationCoordinate2D;

struct PostalAddress {
    std::string street;
    std::string subLocality;
    std::string city;
    std::string subAdministrativeArea;
    std::string state;
    std::string postalCode;
    std::string country;
    std::string isoCountryCode;
    friend bool operator==(const PostalAddress&, const PostalAddress&) = default;
};

// The address as it goes on an envelope: street, district, "city state postcode", country;
// empty parts and lines are left out.
[[nodiscard]] std::string mailingAddress(const PostalAddress& address);

// The address the panel geocodes for a picture's IPTC location (the world region is not used).
[[nodiscard]] PostalAddress postalAddress(const qic::ImageMetadata::ImageLocation& location);

// The map pin of the current canvas's capture location.
struct CaptureLocationAnnotation {
    LocationCoordinate2D coordinate;
    std::string title;
    std::optional<PostalAddress> postalAddress;
};

struct Placemark {
    std::optional<LocationCoordinate2D> location;
    std::optional<PostalAddress> postalAddress;
    std::string name;
};

class Geocoder {
public:
    using Completion = std::function<void(std::vector<Placemark>)>;
    virtual ~Geocoder() = default;
    virtual void geocodePostalAddress(const PostalAddress& address, Completion completion) = 0;
    virtual void reverseGeocodeLocation(const LocationCoordinate2D& location, Completion completion) = 0;
};

// The process's geocoder, none unless one was installed.
[[nodiscard]] std::shared_ptr<Geocoder> geocoder();
void setGeocoder(std::shared_ptr<Geocoder> geocoder);

} // namespace qik::ui
