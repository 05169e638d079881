/*
 * Joins the bundle's name, looked up in its string table, with its short version, both read afresh
 * on each call.
 */
#include "QuorvinToolKit/Application/SoftwareName.hpp"

#include "Platform/foundation/Bundle.hpp"

#include <optional>

namespace qtk {

namespace {

constexpr std::string_view displayNameKey = "CFBundleDisplayName";
// Info values are translated in this table, as the platform's bundles do.
constexpr std::string_view infoStringsTable = "InfoPlist";

} // namespace

std::string softwareNameAndVersion() {
    const std::shared_ptr<fnd::Bundle> bundle = fnd::Bundle::main();
    std::optional<std::string> name = bundle->infoString(displayNameKey);
    // Follows whichever key supplied the name, so the translation is looked up under that same
    // key.
    std::string_view nameKey = displayNameKey;
    if (!name || name->empty()) {
        name = bundle->infoString(fnd::bundleNameKey);
        nameKey = fnd::bundleNameKey;
    }
    if (!name || name->empty()) {
        return {};
    }
    std::string result = bundle->localizedString(nameKey, *name, infoStringsTable);
    // An untranslated name "Foo" with version "2.1" gives "Foo 2.1".
    if (const std::optional<std::string> version = bundle->infoString(fnd::bundleShortVersionStringKey)) {
        result += ' ';
        result += *version;
    }
    return result;
}

} // namespace qtk
