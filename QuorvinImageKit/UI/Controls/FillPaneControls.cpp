#include "QuorvinImageKit/UI/Controls/FillPaneControls.hpp"

#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <any>
#include <cmath>

namespace qik::ui {

QString fillFieldText(double value) { return QString::number(value, 'g', 10); }

std::optional<double> fillFieldNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional(v) : std::nullopt;
}

QLineEdit* fillNumberField(QWidget* parent, bool readOnly) {
    auto* field = new QLineEdit(parent);
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(80);
    field->setReadOnly(readOnly);
    return field;
}

FillColorWells fillColorWells(QWidget* parent) {
    FillColorWells wells;
    wells.panel = new QWidget(parent);
    // One above the other: side by side they need more than the sidebar's width.
    auto* l = new QVBoxLayout(wells.panel);
    l->setContentsMargins(0, 0, 0, 0);
    wells.button = new ColorButton(wells.panel);
    wells.control = new ColorControl(wells.panel);
    l->addWidget(wells.button, 0, Qt::AlignLeft);
    l->addWidget(wells.control, 1);
    return wells;
}

std::optional<qic::PixelRGBA32> fillNotifiedColor(const fnd::Notification& notification) {
    const auto it = notification.userInfo.find(colorUserInfoKey);
    if (it == notification.userInfo.end()) {
        return std::nullopt;
    }
    const auto rgba = []<typename P>(const P& p) { return qic::PixelRGBA32(p.red(), p.green(), p.blue(), p.alpha()); };
    if (const auto* p = std::any_cast<qic::PixelRGBA32>(&it->second)) {
        return rgba(*p);
    }
    if (const auto* p = std::any_cast<qic::PixelRGBA16>(&it->second)) {
        return rgba(*p);
    }
    if (const auto* p = std::any_cast<qic::PixelARGB8>(&it->second)) {
        return rgba(*p);
    }
    return std::nullopt;
}

} // namespace qik::ui
