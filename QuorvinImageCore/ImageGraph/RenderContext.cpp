/*
 * Makes each shared preset as a function-local static on its first call and hands it out by const
 * reference.
 */
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"

namespace qic {

namespace {

RenderContext uncached() {
    RenderContext context;
    context.disableCaching = true;
    return context;
}

} // namespace

const RenderContext& RenderContext::defaultContext() {
    static const RenderContext context;
    return context;
}

const RenderContext& RenderContext::defaultNoCaching() {
    // The static is const, so the flag has to be set in a helper before the value is copied in.
    static const RenderContext context = uncached();
    return context;
}

const RenderContext& RenderContext::preview() {
    static const RenderContext context(Quality::preview);
    return context;
}

const RenderContext& RenderContext::fileOutput() {
    static const RenderContext context = uncached();
    return context;
}

} // namespace qic
