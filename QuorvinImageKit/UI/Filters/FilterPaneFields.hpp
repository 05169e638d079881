#pragma once

// What the filter panes with rows of their own share: the generated rows shown or hidden, a form
// below them, number fields that keep the text being typed, and a point's x and y fields.

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <QString>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QFormLayout;
class QLineEdit;
class QWidget;

namespace qik::ui {

// The pane's filter as its own kind: only that kind makes the pane, so another is fatal.
template <typename F>
std::shared_ptr<F> typedPaneFilter(const FilterViewController& pane) {
    const auto f = pane.filter();
    if (!f) {
        return nullptr;
    }
    auto typed = std::dynamic_pointer_cast<F>(f);
    if (!typed) {
        std::abort();
    }
    return typed;
}

// The generated row of a setting (label, switch, slider with its field) shown or hidden.
void setSettingRowVisible(const std::vector<FilterViewController::SettingControls>& controls, std::string_view key,
                          bool visible);

// The generated rows, then a form of the pane's own rows below them; root holds both.
QFormLayout* paneWithOwnRows(QWidget* generated, QWidget*& root);

// A right-aligned field of a number in the user's locale.
QLineEdit* paneNumberField(QWidget* parent);
[[nodiscard]] std::optional<double> typedPaneNumber(const QString& text);
// The field being typed in keeps its text while it reads as the value.
void showPaneNumber(QLineEdit* field, double value);

// X and Y fields of a point, each changing its own coordinate on every keystroke
// (`everyKeystroke`) or when its edit is finished.
void addPointFields(QFormLayout* form, QWidget* parent, const QString& xLabel, const QString& yLabel, QLineEdit*& x,
                    QLineEdit*& y, bool everyKeystroke, const std::function<void(bool isX, double)>& edited);

[[nodiscard]] inline cg::Point withCoordinate(cg::Point p, bool isX, double v) {
    return isX ? cg::Point{v, p.y} : cg::Point{p.x, v};
}

} // namespace qik::ui
