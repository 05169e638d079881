#include "CorvaloApp/Canvas/DisplayColorSpace.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <string>
#include <vector>

#if defined(QV_HAS_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace corvalo {

std::optional<cg::ColorSpace> displayColorSpaceFromProfile(std::span<const std::uint8_t> profile) {
    if (profile.empty()) {
        return std::nullopt;
    }
    auto space = cg::ColorSpace::fromICCData(profile);
    if (!space || space->model() != cg::ColorSpaceModel::rgb) {
        return std::nullopt;
    }
    return space;
}

namespace {

#if defined(QV_HAS_XCB)
// The profile of monitor n: a property of the first screen's root window, "_ICC_PROFILE"
// for the first monitor and "_ICC_PROFILE_<n>" for the others; empty when there is none.
std::vector<std::uint8_t> rootWindowProfile(xcb_connection_t* connection, int monitor) {
    const std::string name = monitor == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(monitor);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) {
        return {};
    }
    const xcb_atom_t property = atom->atom;
    std::free(atom);
    if (property == XCB_ATOM_NONE) {
        return {};
    }
    const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (it.rem == 0) {
        return {};
    }
    // Profiles are small; 16 MB (in 32-bit units) bounds what a broken manager may publish.
    constexpr std::uint32_t maximumLength = 4U << 20;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, it.data->root, property, XCB_ATOM_CARDINAL, 0, maximumLength),
        nullptr);
    if (!reply) {
        return {};
    }
    std::vector<std::uint8_t> data;
    if (reply->format == 8) {
        const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        data.assign(bytes, bytes + xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return data;
}
#endif

} // namespace

cg::ColorSpace displayColorSpace(const QScreen* screen) {
#if defined(QV_HAS_XCB)
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection()) {
            // Qt lists the monitors of the display in their order.
            const auto index = screen ? QGuiApplication::screens().indexOf(const_cast<QScreen*>(screen)) : 0;
            const auto profile = rootWindowProfile(connection, std::max<int>(0, static_cast<int>(index)));
            if (auto space = displayColorSpaceFromProfile(profile)) {
                return *space;
            }
        }
    }
#else
    (void)screen;
#endif
    return cg::ColorSpace::sRGB();
}

} // namespace corvalo
