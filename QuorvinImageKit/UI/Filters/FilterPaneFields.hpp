#pragma once

// What the filter panes with a section of their own share: the pane's filter as its kind and
// number fields that keep the text being typed.

#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <QString>

#include <cstdlib>
#include <memory>
#include <optional>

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

// A right-aligned field of a number in the user's locale.
QLineEdit* paneNumberField(QWidget* parent);
[[nodiscard]] std::optional<double> typedPaneNumber(const QString& text);
// The field being typed in keeps its text while it reads as the value.
void showPaneNumber(QLineEdit* field, double value);

} // namespace qik::ui
