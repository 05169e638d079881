// RenderContext: what a request for a node's output asks for (quality, what lies behind,
// whether caches may be used, further hints). Nodes hand the context they receive on to
// their inputs unchanged, so one context governs a whole render.
//
// A plain value: copied into every call, usable on any thread. The presets are made once
// (safely under concurrent first use) and shared; writing to a copy never changes them.
#pragma once

#include "QuorvinImageCore/ImageGraph/Image.hpp"

#include <any>
#include <map>
#include <string>

namespace qic {

struct RenderContext {
    enum class Quality { defaultQuality, preview };

    Quality quality = Quality::defaultQuality;
    Image background = Image::empty();
    // When set, caching nodes answer with their input's fresh output.
    bool disableCaching = false;
    // Hints for the image framework's own providers; nodes of the core framework carry it on.
    std::map<std::string, std::any, std::less<>> userInfo;

    RenderContext() = default;
    explicit RenderContext(Quality q) : quality(q) {}

    // The presets. `defaultContext` is the one most renders use; `fileOutput` equals
    // `defaultNoCaching` field by field.
    [[nodiscard]] static const RenderContext& defaultContext();
    [[nodiscard]] static const RenderContext& defaultNoCaching();
    [[nodiscard]] static const RenderContext& preview();
    [[nodiscard]] static const RenderContext& fileOutput();
};

} // namespace qic
