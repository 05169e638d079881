#include "Platform/foundation/ProcessIdentity.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace fnd {

namespace {

constexpr std::size_t processBootLength = 8;

std::string processBootIdentifier() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    std::string hex;
    for (const char c : id) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        if (hex.size() == processBootLength) {
            return hex;
        }
    }
    return std::string(processBootLength, '0');
}

// Field 22 of /proc/<pid>/stat; the command name (field 2) may hold blanks and parentheses,
// so counting starts after its last ')'. A process that has ended but is not yet reaped
// (state Z, or X on its way out) still has its entry: it counts as no such process, since
// it will never finish or remove what it was writing.
std::optional<unsigned long long> processStartTime(long pid, bool& noSuchProcess) {
    noSuchProcess = false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in) {
        noSuchProcess = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        return std::nullopt;
    }
    const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::size_t at = close + 1;
    // Fields 3 … 21 come first.
    for (int field = 3; field <= 22; ++field) {
        while (at < stat.size() && stat[at] == ' ') {
            ++at;
        }
        const std::size_t end = std::min(stat.find(' ', at), stat.size());
        if (field == 3 && end == at + 1 && (stat[at] == 'Z' || stat[at] == 'X')) {
            noSuchProcess = true;
            return std::nullopt;
        }
        if (field == 22) {
            unsigned long long value = 0;
            const auto [ptr, ec] = std::from_chars(stat.data() + at, stat.data() + end, value);
            if (ec != std::errc() || ptr != stat.data() + end) {
                return std::nullopt;
            }
            return value;
        }
        at = end;
    }
    return std::nullopt;
}

bool processDigits(std::string_view text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

std::string currentProcessTag() {
    // Made again in a forked child, which inherits its parent's copy.
    static std::mutex mutex;
    static long taggedPid = 0;
    static std::string& tag = *new std::string();
    std::lock_guard lock(mutex);
    if (const long pid = ::getpid(); pid != taggedPid) {
        bool gone = false;
        const auto start = processStartTime(pid, gone);
        tag = std::to_string(pid) + "_" + std::to_string(start.value_or(0)) + "_" + processBootIdentifier();
        taggedPid = pid;
    }
    return tag;
}

bool isProcessTag(std::string_view tag) {
    const std::size_t first = tag.find('_');
    const std::size_t second = first == std::string_view::npos ? first : tag.find('_', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    const std::string_view boot = tag.substr(second + 1);
    return processDigits(tag.substr(0, first)) && processDigits(tag.substr(first + 1, second - first - 1)) &&
           boot.size() == processBootLength && std::all_of(boot.begin(), boot.end(), [](unsigned char c) {
               return std::isdigit(c) != 0 || (c >= 'a' && c <= 'f');
           });
}

bool processTagIsGone(std::string_view tag) {
    if (!isProcessTag(tag)) {
        return false;
    }
    const std::size_t first = tag.find('_');
    const std::size_t second = tag.find('_', first + 1);
    static const std::string currentBoot = processBootIdentifier();
    if (tag.substr(second + 1) != currentBoot) {
        return true;
    }
    long pid = 0;
    unsigned long long start = 0;
    std::from_chars(tag.data(), tag.data() + first, pid);
    std::from_chars(tag.data() + first + 1, tag.data() + second, start);
    if (pid <= 0) {
        return false;
    }
    bool noSuchProcess = false;
    const auto actual = processStartTime(pid, noSuchProcess);
    if (!actual) {
        return noSuchProcess;
    }
    // A start time of 0 means the owner could not read its own; its pid alone then decides.
    return start != 0 && *actual != start;
}

} // namespace fnd
