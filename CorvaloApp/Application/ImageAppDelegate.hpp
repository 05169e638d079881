// ImageAppDelegate: prepares the process before the first window (user defaults, the
// appearance and its observation, the "FeatherTransformer" value transformer, the PSD
// error texts, in that order), installs the Export panel, shows the what's-new window once
// per version after launch, shows the start window instead of an untitled document (at
// launch and for New), and answers the application's own actions as the last link of
// every window's chain. Main thread.
#pragma once

#include "CorvaloApp/Actions/ActionResponder.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/PropertyList.hpp"

#include <QPalette>

#include <functional>
#include <optional>
#include <string_view>

namespace fnd {
class UserDefaults;
}

namespace corvalo {

class ImageAppDelegate final : public ActionResponder {
public:
    explicit ImageAppDelegate(fnd::UserDefaults& defaults);
    ~ImageAppDelegate() override;
    ImageAppDelegate(const ImageAppDelegate&) = delete;
    ImageAppDelegate& operator=(const ImageAppDelegate&) = delete;

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // Shows the start window and answers false: the document controller makes no other.
    bool applicationShouldOpenUntitledFile();

    // The sixteen registered defaults, with the archived canvas background.
    [[nodiscard]] static fnd::plist::Dictionary registeredDefaults(const fnd::plist::Data& backgroundColor);
    // The archive of the default canvas background; nothing when archiving fails, and then
    // no default at all is registered.
    std::function<std::optional<fnd::plist::Data>()> archiveBackgroundColor;
    [[nodiscard]] bool observesPreferences() const { return m_observesPreferences; }
    // Applies "Appearance": Light and Dark set Fusion palettes, Auto the palette the
    // application started with; any other value changes nothing.
    void applyAppearance();

    // Opens an installed help page (the pages folder of the main bundle's resources);
    // without one it does nothing. Answers whether a page was opened.
    bool openHelpPage(std::string_view page) const;
    // How the application quits; tests replace it.
    std::function<void()> terminate;

    // ActionResponder
    [[nodiscard]] std::optional<bool> validateAction(std::string_view action, QAction* item) override;
    bool performAction(std::string_view action) override;

private:
    fnd::UserDefaults& m_defaults;
    bool m_observesPreferences = false;
    fnd::ObserverToken m_appearanceObservation;
    QPalette m_startPalette;
    std::optional<std::string> m_appliedAppearance;
};

} // namespace corvalo
