/*
 * Keeps one callback shared by the whole program: installing another replaces it, and performing
 * an action while it is empty returns false.
 */
#include "QuorvinImageKit/UI/Tools/WindowActions.hpp"

namespace qik::ui {
namespace {

WindowActionPerformer& performer() {
    static WindowActionPerformer installed;
    return installed;
}

} // namespace

void setWindowActionPerformer(WindowActionPerformer p) { performer() = std::move(p); }

bool performWindowAction(QWidget* window, std::string_view action) {
    return performer() ? performer()(window, action) : false;
}

} // namespace qik::ui
