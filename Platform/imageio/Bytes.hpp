// Shared immutable byte buffers: file contents, ICC profiles, metadata blocks and pixels.
// A Bytes value is cheap to copy; the buffer it refers to is never changed once shared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace imageio {

using ByteVector = std::vector<std::uint8_t>;

class Bytes {
public:
    Bytes() = default;
    explicit Bytes(ByteVector data) {
        auto kept = std::make_shared<const ByteVector>(std::move(data));
        m_size = kept->size();
        m_data = std::shared_ptr<const std::uint8_t>(kept, kept->data());
    }
    explicit Bytes(std::span<const std::uint8_t> data) : Bytes(ByteVector(data.begin(), data.end())) {}
    // Takes over `size` bytes that need not have been initialised through a vector (a large
    // buffer filled once by its maker).
    Bytes(std::unique_ptr<std::uint8_t[]> data, std::size_t size) : m_size(size) {
        const std::shared_ptr<const std::uint8_t[]> kept(std::move(data));
        m_data = std::shared_ptr<const std::uint8_t>(kept, kept.get());
    }

    [[nodiscard]] std::span<const std::uint8_t> span() const {
        return m_data ? std::span<const std::uint8_t>(m_data.get(), m_size) : std::span<const std::uint8_t>();
    }
    [[nodiscard]] const std::uint8_t* data() const { return m_data.get(); }
    [[nodiscard]] std::size_t size() const { return m_data ? m_size : 0; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] ByteVector toVector() const {
        const auto bytes = span();
        return ByteVector(bytes.begin(), bytes.end());
    }

    friend bool operator==(const Bytes& a, const Bytes& b) {
        auto x = a.span(), y = b.span();
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
    }

    // The whole file; throws ImageIOError (ioError) when it cannot be read.
    [[nodiscard]] static Bytes readFile(const std::filesystem::path& path);
    // Atomically (a temporary file renamed over the target), so a failed write never leaves
    // the target cut short; throws ImageIOError (ioError).
    void writeFile(const std::filesystem::path& path) const;

private:
    std::shared_ptr<const std::uint8_t> m_data;
    std::size_t m_size = 0;
};

} // namespace imageio
