/*
 * Cleans the stem, or the fallback if the stem is empty, then shortens only that part so the
 * extension stays whole.
 */
#include "QuorvinImageKit/FileNames/PromisedFileName.hpp"

namespace qik {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr char kReplacement = '_';

std::string sanitized(std::string_view stem) {
    std::string out;
    out.reserve(stem.size());
    for (const char ch : stem) {
        const auto u = static_cast<unsigned char>(ch);
        const bool control = u < 0x20 || u == 0x7f;
        out.push_back(control || ch == '/' || ch == '\\' || ch == ':' ? kReplacement : ch);
    }
    // Replacing in pairs can leave a single dot: "..." becomes "__.".
    for (std::size_t at = out.find(".."); at != std::string::npos; at = out.find("..", at)) {
        out.replace(at, 2, 2, kReplacement);
    }
    if (!out.empty() && out.front() == '.') {
        out.front() = kReplacement;
    }
    return out;
}

// Cut to `limit` bytes without splitting a UTF-8 sequence.
std::string cut(std::string text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    // text[end] is the first byte dropped; while it is a continuation byte, the cut moves back to
    // the start of its character.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

} // namespace

std::string promisedFileName(std::string_view stem, std::string_view fallbackStem, std::string_view extension) {
    std::string name = sanitized(stem);
    if (name.empty()) {
        name = sanitized(fallbackStem);
    }
    const std::string suffix = "." + std::string(extension);
    // Guards the unsigned subtraction against wrapping round; ".png" leaves 251 bytes for the
    // stem.
    const std::size_t room = suffix.size() < kMaxNameBytes ? kMaxNameBytes - suffix.size() : 0;
    return cut(std::move(name), room) + suffix;
}

} // namespace qik
