/*
 * Keeps two dictionaries behind one mutex, and answers each lookup with a copy taken under the
 * lock. The typed getters convert that copy without holding the lock. Changes go through save(),
 * which writes the whole persistent dictionary and releases the lock, and only then is the
 * notification posted, so an observer can read the defaults again without deadlocking on the
 * non-recursive mutex.
 */
#include "Platform/foundation/UserDefaults.hpp"

#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UUID.hpp"
#include "Platform/foundation/UserFolders.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace fnd {

UserDefaults::UserDefaults(std::filesystem::path file) : m_file(std::move(file)) {
    std::error_code ec;
    // A failed check counts as a missing file, because the error_code overload returns false
    // instead of throwing.
    if (!std::filesystem::exists(m_file, ec)) {
        return;
    }
    try {
        plist::Value v = plist::read(plist::readFileData(m_file));
        // A property list whose root is not a dictionary also leaves the domain empty.
        if (auto* dict = v.getIf<plist::Dictionary>()) {
            m_persistent = std::move(*dict);
        }
    } catch (const CocoaError&) {
        // An unreadable domain starts empty; the next change replaces the file.
    }
}

UserDefaults& UserDefaults::standard() {
    // Built once, on the first call, so later changes to the environment do not move the file. The
    // name falls back from the bundle identifier to the executable's file name, then to a fixed
    // word.
    static UserDefaults defaults([] {
        std::string name = Bundle::main()->bundleIdentifier().value_or(std::string());
        if (name.empty()) {
            std::error_code ec;
            name = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
        }
        if (name.empty()) {
            name = "program";
        }
        // The suffix is appended as text: replace_extension() would turn "com.example.app" into
        // "com.example.plist".
        return userConfigFolder() / (name + ".plist");
    }());
    return defaults;
}

std::unique_ptr<UserDefaults> UserDefaults::makeForTesting() {
    // The random name keeps tests that run side by side from sharing a file.
    const std::filesystem::path folder = temporaryFolder() / ("defaults-" + UUID().uuidString());
    std::filesystem::create_directories(folder);
    return std::make_unique<UserDefaults>(folder / "defaults.plist");
}

// Adds to what earlier calls registered. Nothing is saved and no notification is posted.
void UserDefaults::registerDefaults(const plist::Dictionary& defaults) {
    std::lock_guard lock(m_mutex);
    for (const auto& [key, value] : defaults) {
        m_registered.set(key, value);
    }
}

// Returns a copy because the found pointers are only good while the lock is held. Callers must not
// hold m_mutex themselves.
std::optional<plist::Value> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(m_mutex);
    if (const auto* v = m_persistent.find(key)) {
        return *v;
    }
    if (const auto* v = m_registered.find(key)) {
        return *v;
    }
    return std::nullopt;
}

namespace {

std::optional<double> numberFromString(const std::string& s) {
    double v = 0;
    const char* begin = s.data();
    // from_chars rejects a leading plus sign, so it is skipped here. Parsing stops at the first
    // character that does not fit: "+12 pt" gives 12, while "pt 12" gives nothing.
    if (!s.empty() && s.front() == '+') {
        ++begin;
    }
    const auto result = std::from_chars(begin, s.data() + s.size(), v);
    if (result.ec != std::errc() || begin == s.data() + s.size()) {
        return std::nullopt;
    }
    return v;
}

std::optional<double> numberOf(const plist::Value& v) {
    if (const auto* i = v.getIf<std::int64_t>()) {
        return static_cast<double>(*i);
    }
    if (const auto* r = v.getIf<double>()) {
        return *r;
    }
    if (const auto* b = v.getIf<bool>()) {
        return *b ? 1.0 : 0.0;
    }
    if (const auto* s = v.getIf<std::string>()) {
        return numberFromString(*s);
    }
    return std::nullopt;
}

} // namespace

bool UserDefaults::boolean(std::string_view key) const {
    const auto v = object(key);
    if (!v) {
        return false;
    }
    // Strings are matched by word and never parsed as numbers here, so the string "2" is false
    // while the number 2 is true.
    if (const auto* s = v->getIf<std::string>()) {
        std::string lower = *s;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return lower == "yes" || lower == "true" || lower == "1";
    }
    const auto n = numberOf(*v);
    return n && *n != 0;
}

std::int64_t UserDefaults::integer(std::string_view key) const {
    const auto v = object(key);
    if (!v) {
        return 0;
    }
    // Returned directly because a trip through double would lose digits above 2^53.
    if (const auto* i = v->getIf<std::int64_t>()) {
        return *i;
    }
    const auto n = numberOf(*v);
    // Casting a double outside the int64 range is undefined, and strings such as "inf" do parse,
    // so these give 0. The limit lies just under 2^63, about 9.22e18. Fractions are cut toward
    // zero: 3.9 gives 3.
    if (!n || !std::isfinite(*n) || std::fabs(*n) >= 9.2e18) {
        return 0;
    }
    return static_cast<std::int64_t>(*n);
}

double UserDefaults::real(std::string_view key) const {
    const auto v = object(key);
    return v ? numberOf(*v).value_or(0.0) : 0.0;
}

// Integers are written out in decimal; reals, booleans and the other types give nullopt.
std::optional<std::string> UserDefaults::string(std::string_view key) const {
    const auto v = object(key);
    if (!v) {
        return std::nullopt;
    }
    if (const auto* s = v->getIf<std::string>()) {
        return *s;
    }
    if (const auto* i = v->getIf<std::int64_t>()) {
        return std::to_string(*i);
    }
    return std::nullopt;
}

std::optional<plist::Data> UserDefaults::data(std::string_view key) const {
    const auto v = object(key);
    if (v && v->is<plist::Data>()) {
        return *v->getIf<plist::Data>();
    }
    return std::nullopt;
}

std::optional<plist::Array> UserDefaults::array(std::string_view key) const {
    const auto v = object(key);
    if (v && v->is<plist::Array>()) {
        return *v->getIf<plist::Array>();
    }
    return std::nullopt;
}

std::optional<plist::Dictionary> UserDefaults::dictionary(std::string_view key) const {
    const auto v = object(key);
    if (v && v->is<plist::Dictionary>()) {
        return *v->getIf<plist::Dictionary>();
    }
    return std::nullopt;
}

// Called with the lock held and returns with it released. If it throws, the caller's unique_lock
// releases it during unwinding.
void UserDefaults::save(std::unique_lock<std::mutex>& lock) {
    // Serialised under the lock so that saves land in the order of the changes.
    const std::vector<std::uint8_t> bytes = plist::binaryData(plist::Value(m_persistent));
    std::error_code ec;
    std::filesystem::create_directories(m_file.parent_path(), ec);
    if (ec) {
        throw cocoaErrorFromErrno(ec.value(), true, m_file.parent_path().string());
    }
    writeFileAtomically(m_file, bytes);
    lock.unlock();
}

void UserDefaults::changed() { NotificationCenter::defaultCenter().post(didChangeNotification, this); }

void UserDefaults::set(std::string_view key, plist::Value value) {
    {
        std::unique_lock lock(m_mutex);
        m_persistent.set(std::string(key), std::move(value));
        // A throw here skips changed(), so a failed save posts no notification.
        save(lock);
    }
    changed();
}

void UserDefaults::removeObject(std::string_view key) {
    {
        std::unique_lock lock(m_mutex);
        // Only the persistent value goes, so a registered default for the key shows through again.
        // Removing an absent key neither writes the file nor notifies.
        if (!m_persistent.erase(key)) {
            return;
        }
        save(lock);
    }
    changed();
}

} // namespace fnd
