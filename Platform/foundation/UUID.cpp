/*
 * Makes random version 4 identifiers, prints them as 36 characters and parses that form back. New
 * identifiers take their 16 bytes from a per-thread pool, or from the standard random device if
 * the kernel call fails. Parsing keeps the bytes as given and does not check the version bits.
 */
#include "Platform/foundation/UUID.hpp"

#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <sys/random.h>

namespace fnd {

namespace {

// Random bytes are drawn from the kernel a page at a time: one call per identifier cost a
// system call for every layer, canvas and effect a large document makes.
bool fillFromPool(std::span<std::uint8_t> out) {
    // Starts out marked as used up, so the first request fills it. One pool per thread needs no
    // lock, and one fill serves 4096 / 16 = 256 identifiers.
    struct Pool {
        std::array<std::uint8_t, 4096> bytes{};
        std::size_t used = 4096;
    };
    thread_local Pool pool;
    // A remainder too short for the request is overwritten by the refill. A request may not exceed
    // 4096 bytes, since the size is not checked again afterwards.
    if (pool.used + out.size() > pool.bytes.size()) {
        std::size_t filled = 0;
        while (filled < pool.bytes.size()) {
            const ssize_t got = ::getrandom(pool.bytes.data() + filled, pool.bytes.size() - filled, 0);
            // The kernel may deliver fewer bytes than asked, hence the loop. On failure used stays
            // unchanged, so the next call tries to refill again.
            if (got <= 0) {
                return false;
            }
            filled += static_cast<std::size_t>(got);
        }
        pool.used = 0;
    }
    std::copy_n(pool.bytes.begin() + static_cast<std::ptrdiff_t>(pool.used), out.size(), out.begin());
    // Bytes handed out are not kept.
    std::fill_n(pool.bytes.begin() + static_cast<std::ptrdiff_t>(pool.used), out.size(), std::uint8_t{0});
    pool.used += out.size();
    return true;
}

} // namespace

UUID::UUID() {
    if (!fillFromPool(m_bytes)) {
        std::random_device device;
        for (auto& b : m_bytes) {
            b = static_cast<std::uint8_t>(device());
        }
    }
    // Sets the version digit to 4 and the top two bits of byte 8 to the variant 10: 0xAB becomes
    // 0x4B here, and 0xFF becomes 0xBF below.
    m_bytes[6] = static_cast<std::uint8_t>((m_bytes[6] & 0x0F) | 0x40);
    m_bytes[8] = static_cast<std::uint8_t>((m_bytes[8] & 0x3F) | 0x80);
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        // Counts bytes, not characters, which gives groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(digits[m_bytes[i] >> 4]);
        out.push_back(digits[m_bytes[i] & 0x0F]);
    }
    return out;
}

// Accepts both letter cases, but requires the dashes and allows no braces or spaces.
std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return std::nullopt;
            }
            continue;
        }
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // Even digits fill the high half and odd ones the low half: "4F" gives 0x40, then 0x4F.
        // The length and dash checks leave exactly 32 digits, so the index stays below 16.
        bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 ? v : v << 4));
        ++nibble;
    }
    return UUID(bytes);
}

} // namespace fnd
