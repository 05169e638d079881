// PreferencesWindowController: the preferences window: the interface appearance (light,
// dark, following the desktop at start), the canvas background (default or a custom
// colour), the canvas border (none, frame, shadow), colour sampling outside the
// application's windows, and whether colour wells open the desktop's colour dialog. Every
// choice goes straight into the user defaults; the delegate applies the appearance and the
// canvas and colour wells read their keys. One shared window, "Preferences" by title.
//
// Screen sampling needs screen-capture access: granted under X11, absent under Wayland and
// every other platform, where the check box shows the mixed state while sampling is allowed
// and the explanation stays visible. Main thread.
#pragma once

#include "CorvaloApp/SharedWindows/SharedWindowController.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QWidget;

namespace fnd {
class UserDefaults;
}
namespace qik::ui {
class ColorButton;
}

namespace corvalo {

class PreferencesWindowController final : public SharedWindowController {
    struct Ui {
        QFrame* lightAppearanceHighlight = nullptr;
        QFrame* darkAppearanceHighlight = nullptr;
        QFrame* autoAppearanceHighlight = nullptr;
        QLabel* lightAppearanceLabel = nullptr;
        QLabel* darkAppearanceLabel = nullptr;
        QLabel* autoAppearanceLabel = nullptr;
        QWidget* lightAppearanceButton = nullptr;
        QWidget* darkAppearanceButton = nullptr;
        QWidget* autoAppearanceButton = nullptr;
        QComboBox* backgroundColorTypeButton = nullptr;
        qik::ui::ColorButton* backgroundColorButton = nullptr;
        QComboBox* imageBorderTypeButton = nullptr;
        QWidget* allowSamplingOutsidePanel = nullptr;
        QCheckBox* allowSamplingOutsideButton = nullptr;
        QWidget* allowSamplingOutsideDescriptionPanel = nullptr;
        QComboBox* colorPickerButton = nullptr;
    };

public:
    static constexpr std::string_view identifier = "com.quorvin-it.Corvalo.PreferencesWindow";

    explicit PreferencesWindowController(fnd::UserDefaults& defaults);
    ~PreferencesWindowController() override;
    [[nodiscard]] static PreferencesWindowController& shared();

    // 0: the colour chooser, 1: the desktop's colour dialog.
    [[nodiscard]] int selectedColorPickerMenuItem() const;
    void setSelectedColorPickerMenuItem(int item);

    // The actions of the controls, by their tags.
    void updateInterfaceTheme(int tag);
    void updateImageViewBackgroundColorType();
    void updateImageBorderType();
    void toggleIsSamplingOutsideAllowed();
    void updateInterface();

    // Whether screen capture is allowed without asking; asking changes nothing where the
    // platform has no such permission to give.
    std::function<bool()> screenCaptureAccess;
    std::function<bool()> requestScreenCaptureAccess;

    [[nodiscard]] const Ui& ui() {
        (void)window();
        return m_ui;
    }

protected:
    [[nodiscard]] std::unique_ptr<QWidget> loadWindow() override;
    void windowDidLoad() override;

private:
    void takeColorFromNotification(const fnd::Notification& notification);
    void showAppearance(QFrame* highlight, QLabel* label, bool chosen);

    fnd::UserDefaults& m_defaults;
    Ui m_ui;
    std::vector<fnd::ObserverToken> m_observations;
    bool m_updating = false;
};

// The platform's answer: X11 lets any client read the screen; Wayland and the others do not.
[[nodiscard]] bool platformGrantsScreenCapture();

} // namespace corvalo
