// The page's own resources (its button image, strings and named colours), compiled into the
// static library: they are registered on first use, since nothing else would pull them in.
#pragma once

namespace verdasel {

void ensureVerdaselResources();

} // namespace verdasel
