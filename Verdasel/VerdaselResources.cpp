#include "Verdasel/VerdaselResources.hpp"

#include <QtCore/qglobal.h>

// Outside any namespace, as the resource's initialiser is.
static void initVerdaselResources() { Q_INIT_RESOURCE(Verdasel); }

namespace verdasel {

void ensureVerdaselResources() {
    static const bool once = [] {
        initVerdaselResources();
        return true;
    }();
    (void)once;
}

} // namespace verdasel
