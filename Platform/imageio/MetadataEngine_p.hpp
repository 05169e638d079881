// The one lock around exiv2: its XMP toolkit and namespace registry are process-wide and
// not safe to use from several threads at once.
#pragma once

#include <mutex>

namespace imageio::detail {

std::mutex& metadataEngineMutex();

// Initialises the engine (once) and holds the lock for the caller's scope.
class MetadataEngineLock {
public:
    MetadataEngineLock();

private:
    std::lock_guard<std::mutex> m_lock;
};

} // namespace imageio::detail
