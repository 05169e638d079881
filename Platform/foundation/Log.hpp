// Log categories: the counterpart of the system log's subsystems and categories. Library
// code keeps its diagnostic lines (one per tagged block read, a description after a change)
// without writing to standard output: a message goes nowhere unless its category is enabled,
// as the system log shows nothing on a terminal.
//
// Categories are enabled by the environment variable QV_LOG, read on first use: names
// separated by commas, each "subsystem:category", a whole "subsystem", or "*" for all
// (QV_LOG=com.quorvin-it.QuorvinImageIOKit:PSD). Enabled messages go to standard error, or
// to the sink a test sets. Any thread; the message of a disabled category is never built.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace fnd {

struct LogCategory {
    std::string_view subsystem;
    std::string_view category;

    [[nodiscard]] bool isEnabled() const;
    // Writes the message when the category is enabled.
    void log(std::string_view message) const;
    // Builds the message only when the category is enabled.
    template <typename MakeMessage>
    requires std::is_invocable_r_v<std::string, MakeMessage>
    void log(MakeMessage&& makeMessage) const {
        if (isEnabled()) {
            write(std::forward<MakeMessage>(makeMessage)());
        }
    }

private:
    void write(std::string_view message) const;
};

// Replaces the enabled names (same form as QV_LOG); an empty text enables nothing.
void setEnabledLogCategories(std::string_view names);

// Where enabled messages go instead of standard error; an empty sink restores it. Returns
// the sink it replaces.
using LogSink = std::function<void(const LogCategory&, std::string_view)>;
LogSink setLogSink(LogSink sink);

// While it lives, the named categories are enabled and their messages collected here instead
// of written; afterwards the sink it replaced is back and nothing is enabled.
class LogCapture {
public:
    explicit LogCapture(std::string_view names);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages so far, in order, from any thread.
    [[nodiscard]] std::vector<std::string> lines() const;
    // Those of one category, named "subsystem:category": a capture of several tells them apart.
    [[nodiscard]] std::vector<std::string> lines(std::string_view category) const;
    // The messages so far, each followed by a line break.
    [[nodiscard]] std::string text() const;
    void clear();

private:
    struct Store;
    std::shared_ptr<Store> m_store;
    LogSink m_previous;
};

} // namespace fnd
