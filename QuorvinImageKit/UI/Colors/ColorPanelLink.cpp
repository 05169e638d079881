#include "QuorvinImageKit/UI/Colors/ColorPanelLink.hpp"

#include <QColorDialog>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

namespace qik::ui {

namespace {

struct ColorPanelTargetEntry {
    QPointer<QObject> object;
    ColorPanelTargetable* target = nullptr;
};

std::vector<ColorPanelTargetEntry>& colorPanelTargets() {
    static std::vector<ColorPanelTargetEntry> targets;
    std::erase_if(targets, [](const ColorPanelTargetEntry& e) { return e.object.isNull(); });
    return targets;
}

QPointer<QColorDialog>& sharedColorDialogPointer() {
    static QPointer<QColorDialog> dialog;
    return dialog;
}

float linkClampedUnit(float v) { return std::clamp(v, 0.0f, 1.0f); }

} // namespace

void registerColorPanelTarget(QObject* object, ColorPanelTargetable* target) {
    colorPanelTargets().push_back({object, target});
}

void resignOtherColorPanelTargets(const ColorPanelTargetable* except) {
    // A copy: resigning may register or free targets.
    const auto targets = colorPanelTargets();
    for (const auto& entry : targets) {
        if (entry.object && entry.target != except) {
            entry.target->resignColorPanelTarget();
        }
    }
}

void resignAllColorPanelTargets() { resignOtherColorPanelTargets(nullptr); }

QColorDialog& sharedColorDialog() {
    auto& dialog = sharedColorDialogPointer();
    if (!dialog) {
        dialog = new QColorDialog;
        dialog->setObjectName("sharedColorDialog");
        dialog->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        dialog->setModal(false);
        dialog->setWindowTitle(QObject::tr("Colors"));
    }
    return *dialog;
}

bool isSharedColorDialogVisible() {
    const auto& dialog = sharedColorDialogPointer();
    return dialog && dialog->isVisible();
}

void closeSharedColorDialog() {
    if (auto& dialog = sharedColorDialogPointer()) {
        dialog->close();
    }
}

void setSharedColorDialogColor(const QColor& color) {
    QColorDialog& dialog = sharedColorDialog();
    const QSignalBlocker blocker(dialog);
    dialog.setCurrentColor(color);
}

QColor displayColor(const qic::PixelRGBA32& color, const cg::ColorSpace& space) {
    qic::PixelRGBA32 shown = color;
    try {
        if (!(space == cg::ColorSpace::sRGB())) {
            shown = color.converted(space, cg::ColorSpace::sRGB(), cg::RenderingIntent::defaultIntent);
        }
    } catch (...) {
        // Unconvertible: the levels as they are still show something near.
    }
    return QColor::fromRgbF(linkClampedUnit(shown.red()), linkClampedUnit(shown.green()), linkClampedUnit(shown.blue()),
                            linkClampedUnit(shown.alpha()));
}

std::optional<qic::PixelRGBA32> colorFromDisplay(const QColor& color, const cg::ColorSpace& space) {
    if (!color.isValid()) {
        return std::nullopt;
    }
    const QColor rgb = color.toRgb();
    const qic::PixelRGBA32 srgb(static_cast<float>(rgb.redF()), static_cast<float>(rgb.greenF()),
                                static_cast<float>(rgb.blueF()), static_cast<float>(rgb.alphaF()));
    try {
        if (space == cg::ColorSpace::sRGB()) {
            return srgb;
        }
        return srgb.converted(cg::ColorSpace::sRGB(), space, cg::RenderingIntent::defaultIntent);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace qik::ui
