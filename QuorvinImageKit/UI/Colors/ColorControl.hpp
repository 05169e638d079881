// ColorControl: the colour chooser. A switcher along its top chooses one of its pages (triangle,
// wheel, sliders, lists, image palettes; each made the first time it is shown), an optional
// sampler button at the top right picks a colour from the screen. The chooser's colour is always opaque: a written
// alpha becomes 1, and a colour equal to the current one (after that) posts nothing. Every other
// change goes to the shown page and is posted once with the chooser as object and the colour
// under "Color". The page last chosen is kept in the user defaults (shared by all choosers) and
// in the window's restorable state. Main thread.
//
// ColorPanel: the base of the pages. A page's colour that changes is handed to its chooser; a
// page reacts to changes in colorDidChange().
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <optional>
#include <string_view>

class QSettings;

namespace fnd {
class UserDefaults;
}
namespace qtk::ui {
class ViewSwitcher;
}

namespace qik::ui {

inline constexpr std::string_view colorUserInfoKey = "Color";

class ColorControl;
class CustomSegmentedButton;

class ColorPanel : public QWidget {
public:
    explicit ColorPanel(QWidget* parent = nullptr);

    [[nodiscard]] ColorControl* colorControl() const { return m_colorControl; }
    void setColorControl(ColorControl* control) { m_colorControl = control; }
    [[nodiscard]] const qic::PixelRGBA32& color() const { return m_color; }
    void setColor(const qic::PixelRGBA32& color);
    // The chooser's colour space reaches the pages that draw colours; others ignore it.
    virtual void setColorSpace(const cg::ColorSpace&) {}

protected:
    // After a real change, once the chooser has it.
    virtual void colorDidChange(const qic::PixelRGBA32& old);

private:
    QPointer<ColorControl> m_colorControl;
    qic::PixelRGBA32 m_color{0, 0, 0, 1};
};

class ColorControl final : public QWidget {
public:
    static constexpr std::string_view colorDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ColorControlColorDidChangeNotification";
    static constexpr std::string_view selectedPanelDefaultsKey =
        "com.quorvin-it.QuorvinImageKit.ColorControl.SelectedPanel";
    static constexpr std::string_view selectedPanelStateKey = "selectedPanel";
    // The sliders page's own state, nested: its keys are those of the chooser's too.
    static constexpr std::string_view slidersStateKey = "SlidersColorPanel";

    // The pages by tag.
    enum PanelTag : int { wheelPanel = 0, slidersPanel = 1, listsPanel = 2, imagePanel = 3, trianglePanel = 4 };

    // The program's defaults unless given.
    explicit ColorControl(QWidget* parent = nullptr);
    ColorControl(fnd::UserDefaults& defaults, QWidget* parent = nullptr);
    ~ColorControl() override;

    [[nodiscard]] const qic::PixelRGBA32& color() const { return m_color; }
    void setColor(const qic::PixelRGBA32& color);
    [[nodiscard]] int bitDepth() const { return m_bitDepth; }
    void setBitDepth(int bitDepth) { m_bitDepth = bitDepth; }
    [[nodiscard]] const cg::ColorSpace& colorSpace() const { return m_colorSpace; }
    void setColorSpace(cg::ColorSpace space);
    [[nodiscard]] bool hasColorSamplerButton() const { return m_hasColorSamplerButton; }
    void setHasColorSamplerButton(bool has);
    [[nodiscard]] CustomSegmentedButton* colorSamplerButton() const { return m_samplerButton; }
    [[nodiscard]] CustomSegmentedButton* toolbarButton() const { return m_toolbar; }

    [[nodiscard]] int selectedPanelTag() const { return m_selectedTag; }
    // The page of a tag once made; none before or for a tag without a page.
    [[nodiscard]] ColorPanel* panel(int tag) const;
    // What a click on the switcher does: shows the page and remembers it in the defaults. A tag
    // without a page changes nothing.
    void switchPanel(int tag);
    // Runs the screen sampler; a sampled colour becomes the chooser's.
    void sampleColor();

    void encodeRestorableState(QSettings& state) const;
    // A stored tag of a page shows it (the defaults are not written); anything else is ignored.
    void restoreState(const QSettings& state);
    // The same state as a map, for owners that keep it inside their own (a window's toolbar well).
    [[nodiscard]] QVariantMap restorableState() const;
    void restoreState(const QVariantMap& state);

    // "Color" holding a pixel of any four-component type becomes the colour; else nothing.
    void takeColorFromNotification(const fnd::Notification& notification);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restoreSelectedPanel(const QVariant& stored);
    // The sliders page's set and formatting: its own once made, else what was restored for it.
    [[nodiscard]] QVariantMap slidersState() const;
    void restoreSlidersState(const QVariantMap& state);
    void showColorPanel(int tag);
    ColorPanel* makePanel(int tag);

    fnd::UserDefaults& m_defaults;
    qic::PixelRGBA32 m_color{0, 0, 0, 1};
    int m_bitDepth = 8;
    cg::ColorSpace m_colorSpace = cg::ColorSpace::deviceRGB();
    bool m_hasColorSamplerButton = false;
    CustomSegmentedButton* m_toolbar = nullptr;
    CustomSegmentedButton* m_samplerButton = nullptr;
    qtk::ui::ViewSwitcher* m_panelSwitcher = nullptr;
    std::array<ColorPanel*, 5> m_panels{};
    int m_selectedTag = wheelPanel;
    QVariantMap m_slidersState;
};

// The pixel under "Color" of a notification as float levels, whatever its four-component type.
[[nodiscard]] std::optional<qic::PixelRGBA32> colorFromNotification(const fnd::Notification& notification);

} // namespace qik::ui
