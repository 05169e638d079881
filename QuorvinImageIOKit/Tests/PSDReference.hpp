// What psd-tools, an independent reader, makes of every PSD or PSB file below a folder,
// as psd_reference.py dumps it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace qio::test {

namespace fs = std::filesystem;

inline const fs::path referenceScript = fs::path(QV_SOURCE_DIR) / "QuorvinImageIOKit/Tests/psd_reference.py";
inline constexpr const char* peerPython = "/usr/bin/python3";

struct ReferenceLayer {
    std::int64_t top, left, bottom, right;
    std::string blendKey; // as hex
    std::int64_t opacity;
    std::string channels; // "id:length,..." or "-"
    std::string nameHex;  // UTF-8 as hex or "-"
};

// A decoded plane of big-endian samples, by its CRC-32 and length.
struct PlaneDigest {
    std::uint32_t crc = 0;
    std::size_t length = 0;
    friend bool operator==(const PlaneDigest&, const PlaneDigest&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const PlaneDigest& d) {
    return out << std::hex << d.crc << std::dec << "/" << d.length;
}

struct ReferenceFile {
    bool readable = true;
    // By "composite" or "layer<i>", then by channel index in file order.
    std::map<std::string, std::map<int, PlaneDigest>> planes;
    bool compositeDamaged = false;
    bool hasXMP = false;
    std::vector<std::int64_t> header; // version, channels, height, width, depth, mode
    bool hasLayers = false;
    std::int64_t layerCount = 0;
    std::vector<ReferenceLayer> layers;
    // The composite as psd-tools renders it: raw 8-bit samples in a file, "RGB" or "RGBA".
    std::optional<fs::path> renderedComposite;
    std::string renderedMode;
    std::int64_t renderedWidth = 0, renderedHeight = 0;
};

// What the independent reader makes of every file, or nothing when it is not installed.
// With a folder for renderings, also the composites as psd-tools renders them.
inline std::optional<std::map<std::string, ReferenceFile>>
referenceStructure(const fs::path& root, const std::optional<fs::path>& renderings = std::nullopt) {
    if (!fs::exists(peerPython)) {
        return std::nullopt;
    }
    const std::string command = std::string(peerPython) + " " + referenceScript.string() + " " + root.string() +
                                (renderings ? " " + renderings->string() : std::string()) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    if (pclose(pipe) != 0) {
        return std::nullopt;
    }
    std::map<std::string, ReferenceFile> files;
    std::istringstream lines(output);
    std::string line;
    ReferenceFile* current = nullptr;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "file") {
            std::string name, state;
            in >> name >> state;
            current = &files[name];
            current->readable = state != "unreadable";
        } else if (current == nullptr) {
            continue;
        } else if (tag == "header") {
            std::int64_t v;
            while (in >> v) {
                current->header.push_back(v);
            }
        } else if (tag == "composite") {
            std::string state;
            in >> state;
            current->compositeDamaged = state == "damaged";
        } else if (tag == "xmp") {
            current->hasXMP = true;
        } else if (tag == "plane") {
            std::string kind, crc;
            int index = 0;
            PlaneDigest digest;
            in >> kind >> index >> crc >> digest.length;
            digest.crc = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
            current->planes[kind][index] = digest;
        } else if (tag == "layers") {
            std::int64_t records = 0;
            in >> current->layerCount >> records;
            current->hasLayers = true;
        } else if (tag == "topil") {
            std::string path;
            in >> path >> current->renderedMode >> current->renderedWidth >> current->renderedHeight;
            current->renderedComposite = path;
        } else if (tag == "layer") {
            ReferenceLayer l;
            in >> l.top >> l.left >> l.bottom >> l.right >> l.blendKey >> l.opacity >> l.channels >> l.nameHex;
            current->layers.push_back(l);
        }
    }
    return files;
}

// Text as lowercase hex digits, "-" for the empty text, as the dump writes names and keys.
inline std::string hexText(const std::string& s) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out.empty() ? "-" : out;
}

} // namespace qio::test
