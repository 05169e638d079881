#include "Platform/foundation/Bundle.hpp"

#include "Platform/foundation/CocoaError.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace fnd {

namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<Bundle>& mainSlot() {
    static std::shared_ptr<Bundle> bundle;
    return bundle;
}
std::vector<std::shared_ptr<Bundle>>& registry() {
    static std::vector<std::shared_ptr<Bundle>> bundles;
    return bundles;
}

bool isFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// Reads a property-list dictionary; anything unreadable gives an empty one.
plist::Dictionary readInfo(const std::filesystem::path& p) {
    try {
        plist::Value v = plist::read(plist::readFileData(p));
        if (auto* dict = v.getIf<plist::Dictionary>()) {
            return std::move(*dict);
        }
    } catch (const CocoaError&) {
    }
    return {};
}

} // namespace

Bundle::Bundle(plist::Dictionary info, std::vector<std::filesystem::path> resourceFolders)
    : m_info(std::move(info)), m_resourceFolders(std::move(resourceFolders)) {
    if (const auto* id = m_info.find(bundleIdentifierKey); id && id->is<std::string>()) {
        m_identifier = *id->getIf<std::string>();
    }
}

std::filesystem::path Bundle::executableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

std::shared_ptr<Bundle> Bundle::main() {
    std::lock_guard lock(registryMutex());
    auto& slot = mainSlot();
    if (!slot) {
        const std::filesystem::path folder = executableFolder();
        const std::filesystem::path infoPath = folder / "Info.plist";
        slot = std::make_shared<Bundle>(isFile(infoPath) ? readInfo(infoPath) : plist::Dictionary{},
                                        std::vector<std::filesystem::path>{folder / "Resources"});
    }
    return slot;
}

std::shared_ptr<Bundle> Bundle::atPath(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::path contents = folder / "Contents";
    const std::filesystem::path root = std::filesystem::is_directory(contents, ec) ? contents : folder;
    const std::filesystem::path infoPath = root / "Info.plist";
    return std::make_shared<Bundle>(isFile(infoPath) ? readInfo(infoPath) : plist::Dictionary{},
                                    std::vector<std::filesystem::path>{root / "Resources"});
}

void Bundle::setMain(std::shared_ptr<Bundle> bundle) {
    std::lock_guard lock(registryMutex());
    mainSlot() = std::move(bundle);
}

void Bundle::registerBundle(std::shared_ptr<Bundle> bundle) {
    std::lock_guard lock(registryMutex());
    auto& bundles = registry();
    std::erase_if(bundles, [&](const auto& b) { return b->bundleIdentifier() == bundle->bundleIdentifier(); });
    bundles.push_back(std::move(bundle));
}

std::shared_ptr<Bundle> Bundle::withIdentifier(std::string_view identifier) {
    std::lock_guard lock(registryMutex());
    for (const auto& b : registry()) {
        if (b->bundleIdentifier() && *b->bundleIdentifier() == identifier) {
            return b;
        }
    }
    if (mainSlot() && mainSlot()->bundleIdentifier() && *mainSlot()->bundleIdentifier() == identifier) {
        return mainSlot();
    }
    return nullptr;
}

std::optional<std::string> Bundle::infoString(std::string_view key) const {
    if (const auto* v = m_info.find(key); v && v->is<std::string>()) {
        return *v->getIf<std::string>();
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> Bundle::urlForResource(std::string_view name, std::string_view extension,
                                                            std::string_view subdirectory) const {
    std::string file(name);
    if (!extension.empty()) {
        if (extension.front() != '.') {
            file += '.';
        }
        file += extension;
    }
    for (const auto& folder : m_resourceFolders) {
        std::filesystem::path candidate = subdirectory.empty() ? folder / file : folder / subdirectory / file;
        if (isFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

const Bundle::Table& Bundle::stringTable(std::string_view table) const {
    const std::string name = table.empty() ? std::string("Localizable") : std::string(table);
    std::lock_guard lock(m_tablesMutex);
    if (auto it = m_tables.find(name); it != m_tables.end()) {
        return it->second;
    }
    Table merged;
    // Earlier languages win: insert in preference order and never overwrite.
    for (const std::string& language : preferredLanguages()) {
        for (const auto& folder : m_resourceFolders) {
            const std::filesystem::path file = folder / (language + ".lproj") / (name + ".strings");
            if (!isFile(file)) {
                continue;
            }
            try {
                const plist::Data bytes = plist::readFileData(file);
                const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                for (auto& [k, v] : parseStringsTable(text)) {
                    merged.emplace(k, v);
                }
            } catch (const CocoaError&) {
            }
        }
    }
    return m_tables.emplace(name, std::move(merged)).first->second;
}

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view table) const {
    const Table& strings = stringTable(table);
    if (auto it = strings.find(key); it != strings.end()) {
        return it->second;
    }
    return std::string(value.empty() ? key : value);
}

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> out;
    auto add = [&](std::string language) {
        if (!language.empty() && std::find(out.begin(), out.end(), language) == out.end()) {
            out.push_back(std::move(language));
        }
    };
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* raw = std::getenv(variable);
        if (!raw || !*raw) {
            continue;
        }
        std::string language(raw);
        language = language.substr(0, language.find_first_of(".@"));
        if (language == "C" || language == "POSIX") {
            break;
        }
        add(language);
        add(language.substr(0, language.find('_')));
        break;
    }
    add("en");
    add("Base");
    return out;
}

std::map<std::string, std::string, std::less<>> parseStringsTable(std::string_view text) {
    std::map<std::string, std::string, std::less<>> out;
    std::size_t i = 0;
    auto skipSpaceAndComments = [&] {
        for (;;) {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
            if (text.substr(i, 2) == "//") {
                const std::size_t end = text.find('\n', i);
                i = end == std::string_view::npos ? text.size() : end;
            } else if (text.substr(i, 2) == "/*") {
                const std::size_t end = text.find("*/", i + 2);
                i = end == std::string_view::npos ? text.size() : end + 2;
            } else {
                return;
            }
        }
    };
    auto quoted = [&](std::string& into) -> bool {
        if (i >= text.size() || text[i] != '"') {
            return false;
        }
        ++i;
        while (i < text.size() && text[i] != '"') {
            char c = text[i++];
            if (c == '\\' && i < text.size()) {
                const char e = text[i++];
                switch (e) {
                case 'n':
                    c = '\n';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'r':
                    c = '\r';
                    break;
                default:
                    c = e;
                    break;
                }
            }
            into.push_back(c);
        }
        if (i >= text.size()) {
            return false;
        }
        ++i;
        return true;
    };
    // A leading UTF-8 byte-order mark is skipped.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        i = 3;
    }
    for (;;) {
        skipSpaceAndComments();
        if (i >= text.size()) {
            break;
        }
        std::string key;
        std::string value;
        if (!quoted(key)) {
            break;
        }
        skipSpaceAndComments();
        if (i >= text.size() || text[i] != '=') {
            break;
        }
        ++i;
        skipSpaceAndComments();
        if (!quoted(value)) {
            break;
        }
        skipSpaceAndComments();
        if (i >= text.size() || text[i] != ';') {
            break;
        }
        ++i;
        out.insert_or_assign(std::move(key), std::move(value));
    }
    return out;
}

std::string localizedString(std::string_view key, std::string_view /*comment*/) {
    return Bundle::main()->localizedString(key);
}

} // namespace fnd
