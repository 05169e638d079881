/*
 * Filters log messages by category and hands the enabled ones to a sink or to standard error. One
 * process-wide state holds the enabled names and the sink under a single mutex, which is released
 * before a message is delivered. The names come from the environment unless they are set first.
 * LogCapture swaps in its own sink for its lifetime and collects messages in a store shared with
 * that sink.
 */
#include "Platform/foundation/Log.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace fnd {

namespace {

struct LogState {
    std::mutex mutex;
    std::optional<std::vector<std::string>> enabled; // none until first use
    LogSink sink;
};

LogState& state() {
    static auto* s = new LogState(); // never destroyed: threads may log during exit
    return *s;
}

// Trims spaces around each name and drops empty ones: " a:b, ,c" gives "a:b" and "c".
std::vector<std::string> parseNames(std::string_view names) {
    std::vector<std::string> out;
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        std::string_view name = names.substr(0, comma);
        while (!name.empty() && name.front() == ' ') {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        if (!name.empty()) {
            out.emplace_back(name);
        }
        // After the last name there is no comma left, so the rest becomes empty and the loop ends.
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    return out;
}

bool matches(const std::vector<std::string>& names, const LogCategory& c) {
    for (const std::string& name : names) {
        if (name == "*" || name == c.subsystem) {
            return true;
        }
        // Compares in place without building a joined string. The length test comes first, so the
        // index of the colon is in range: "a.b:PSD" has 3 + 1 + 3 characters.
        if (name.size() == c.subsystem.size() + 1 + c.category.size() && name.starts_with(c.subsystem) &&
            name[c.subsystem.size()] == ':' && name.ends_with(c.category)) {
            return true;
        }
    }
    return false;
}

// The caller holds the mutex, and uses the returned reference only while holding it.
const std::vector<std::string>& enabledLocked(LogState& s) {
    if (!s.enabled) {
        const char* env = std::getenv("QV_LOG");
        // An unset variable still stores an empty list, so the environment is not read again.
        s.enabled = parseNames(env ? env : "");
    }
    return *s.enabled;
}

} // namespace

bool LogCategory::isEnabled() const {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return matches(enabledLocked(s), *this);
}

void LogCategory::log(std::string_view message) const {
    if (isEnabled()) {
        write(message);
    }
}

void LogCategory::write(std::string_view message) const {
    LogState& s = state();
    LogSink sink;
    {
        std::lock_guard lock(s.mutex);
        // The sink is copied and called unlocked, so it may itself log or replace the sink without
        // deadlock. A call already under way can still reach a sink that has just been replaced.
        sink = s.sink;
    }
    if (sink) {
        sink(*this, message);
        return;
    }
    const std::string line = std::string(subsystem) + ":" + std::string(category) + ": " + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void setEnabledLogCategories(std::string_view names) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.enabled = parseNames(names);
}

LogSink setLogSink(LogSink sink) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    std::swap(s.sink, sink);
    return sink;
}

// The installed sink shares ownership, so a message arriving late still has somewhere to go.
struct LogCapture::Store {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::string> categories; // each line's, "subsystem:category"
};

LogCapture::LogCapture(std::string_view names) : m_store(std::make_shared<Store>()) {
    m_previous = setLogSink([store = m_store](const LogCategory& category, std::string_view message) {
        std::string name = std::string(category.subsystem) + ":" + std::string(category.category);
        std::lock_guard lock(store->mutex);
        store->lines.emplace_back(message);
        store->categories.push_back(std::move(name));
    });
    setEnabledLogCategories(names);
}

LogCapture::~LogCapture() {
    // Names are disabled before the old sink returns, so messages meant for the capture don't
    // start flowing there.
    setEnabledLogCategories("");
    setLogSink(std::move(m_previous));
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(m_store->mutex);
    return m_store->lines;
}

std::vector<std::string> LogCapture::lines(std::string_view category) const {
    std::lock_guard lock(m_store->mutex);
    std::vector<std::string> of;
    for (std::size_t i = 0; i < m_store->lines.size(); ++i) {
        // Both vectors grow and clear together under the mutex, so one index serves both.
        if (m_store->categories[i] == category) {
            of.push_back(m_store->lines[i]);
        }
    }
    return of;
}

std::string LogCapture::text() const {
    std::string joined;
    for (const std::string& line : lines()) {
        joined.append(line).append("\n");
    }
    return joined;
}

void LogCapture::clear() {
    std::lock_guard lock(m_store->mutex);
    m_store->lines.clear();
    m_store->categories.clear();
}

} // namespace fnd
