/*
 * Turns a picture's location fields into a postal address, writes such an address as text lines,
 * and keeps the one geocoder that the process shares.
 */
#include "QuorvinImageKit/UI/Tools/CaptureLocation.hpp"

#include <utility>

namespace qik::ui {
namespace {

// Created empty on first use, so other static initializers may call it whatever their order.
std::shared_ptr<Geocoder>& installedGeocoder() {
    static std::shared_ptr<Geocoder> geocoder;
    return geocoder;
}

// The separator goes in only between two non-empty parts, so a gap never leaves a doubled or
// trailing one: city "Lyon", no state and postcode "100" give "Lyon 100".
void appendJoined(std::string& out, const std::string& part, std::string_view separator) {
    if (part.empty()) {
        return;
    }
    if (!out.empty()) {
        out += separator;
    }
    out += part;
}

} // namespace

std::string mailingAddress(const PostalAddress& address) {
    std::string locality;
    appendJoined(locality, address.city, " ");
    appendJoined(locality, address.state, " ");
    appendJoined(locality, address.postalCode, " ");
    std::string out;
    for (const std::string& line : {address.street, address.subLocality, locality, address.country}) {
        appendJoined(out, line, "\n");
    }
    return out;
}

PostalAddress postalAddress(const qic::ImageMetadata::ImageLocation& location) {
    PostalAddress address;
    address.subLocality = location.sublocation.value_or("");
    address.city = location.city.value_or("");
    address.state = location.stateProvince.value_or("");
    address.subAdministrativeArea = location.stateProvince.value_or("");
    address.country = location.country.value_or("");
    address.isoCountryCode = location.isoCountryCode.value_or("");
    return address;
}

// Returns a shared pointer, so a caller's geocoder outlives a later replacement; null when none is
// installed.
std::shared_ptr<Geocoder> geocoder() { return installedGeocoder(); }

void setGeocoder(std::shared_ptr<Geocoder> geocoder) { installedGeocoder() = std::move(geocoder); }

} // namespace qik::ui
