// Verdasel: the triangle colour wheel as a page of the shared colour dialog. The page is thin: it
// makes the wheel, tells the dialog how large its view must be, attaches the dialog to the wheel
// when the dialog first asks for the view, and hands the dialog's colours to the wheel. Colours
// go back to the dialog from the wheel itself. The application registers it at start-up
// (registerVerdasel()). Main thread.
#pragma once

#include "QuorvinImageKit/UI/Colors/ColorPanelLink.hpp"
#include "Verdasel/TriangleColorWheel.hpp"

#include <QPointer>

#include <string_view>

namespace verdasel {

// The tool tip's key and the resources' names, as the page's resources spell them.
inline constexpr std::string_view buttonToolTipKey = "Color Triangle";
inline constexpr std::string_view buttonImageName = "NSColorPanel.TriangleColorWheel";

class Verdasel final : public qik::ui::ColorPickerPage {
public:
    static constexpr int rgbMode = 1;
    static constexpr int minimumHeight = 215;

    explicit Verdasel(QColorDialog& colorPanel);
    ~Verdasel() override;

    [[nodiscard]] QString buttonToolTip() const override;
    [[nodiscard]] QIcon provideNewButtonImage() const override;
    [[nodiscard]] QSize minContentSize() const override;
    [[nodiscard]] bool supportsMode(int) const override { return true; }
    [[nodiscard]] int currentMode() const override { return rgbMode; }
    [[nodiscard]] QWidget* provideNewView(bool initialRequest) override;
    // Into a device RGB pixel; a colour that cannot be converted leaves the wheel as it is.
    void setColor(const QColor& color) override;

    [[nodiscard]] TriangleColorWheel* colorWheelView() const { return m_colorWheelView; }

private:
    QPointer<TriangleColorWheel> m_colorWheelView;
};

// The tool tip of a key from the page's strings: the key itself when the table lacks it.
[[nodiscard]] QString localizedVerdaselString(std::string_view key);

// Adds the page to the shared colour dialog (once, however often called).
void registerVerdasel();

} // namespace verdasel
