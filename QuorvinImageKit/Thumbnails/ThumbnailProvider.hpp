// ThumbnailProvider: what shows a small picture of itself in panels (pages and canvases).
// A provider posts thumbnailDidChangeNotification with notificationObject() as its object
// after its thumbnail was replaced; observers filter on that same address. Main thread.
#pragma once

#include "Platform/cg/Image.hpp"

#include <string_view>

namespace qik {

inline constexpr std::string_view thumbnailDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.ThumbnailProvider.ThumbnailDidChangeNotification";

class ThumbnailProvider {
public:
    virtual ~ThumbnailProvider() = default;
    // The current thumbnail; adopters always have one (a blank one while the first renders).
    [[nodiscard]] virtual cg::Image thumbnail() = 0;
    // The address the provider posts its notifications with.
    [[nodiscard]] virtual const void* notificationObject() const = 0;
};

} // namespace qik
