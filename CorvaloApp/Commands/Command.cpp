/*
 * Turns command rows and their validation answers into what Qt items show. Titles are localised
 * from the row's keys, and the toolbar title falls back to the menu title. An answer is applied
 * field by field, its check state through applyCheckState, which keeps its own record on the
 * QAction between calls.
 */
#include "CorvaloApp/Commands/Command.hpp"

#include "CorvaloApp/Commands/WindowState.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/UI/Tools/PanelText.hpp"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace corvalo {

QString commandTitle(const Command& command) {
    return command.titleKey.empty() ? QString()
                                    : qik::ui::itemText(QString::fromStdString(
                                          fnd::localizedString(command.titleKey, command.titleComment)));
}

QString commandToolbarTitle(const Command& command) {
    return command.toolbarTitleKey.empty() ? commandTitle(command)
                                           : qik::ui::itemText(QString::fromStdString(fnd::localizedString(
                                                 command.toolbarTitleKey, command.toolbarTitleComment)));
}

bool toolbarItemEnabled(const Command& command, const WindowState& state) {
    if (!state.hasDocument) {
        return false;
    }
    // While a dialog runs, the row's flag alone decides and toolbarEnabled is not asked.
    if (state.runningModalDialog) {
        return command.availableDuringModalDialog;
    }
    return !command.toolbarEnabled || command.toolbarEnabled(state);
}

CheckState countState(std::size_t having, std::size_t of) {
    // Zero is tested first, so 0 of 0 is off rather than on; 3 of 3 is on and 2 of 3 mixed.
    return having == 0 ? CheckState::off : (having == of ? CheckState::on : CheckState::mixed);
}

void applyCheckState(QAction& item, CheckState state) {
    item.setCheckable(true);
    item.setChecked(state == CheckState::on);
    item.setProperty("state", state == CheckState::on ? 1 : (state == CheckState::off ? 0 : -1));
    item.setProperty("menuItemState", static_cast<int>(state));
    if (state == CheckState::mixed) {
        QPixmap dash(12, 12);
        dash.fill(Qt::transparent);
        QPainter painter(&dash);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(2, 6, 10, 6);
        item.setIcon(QIcon(dash));
    } else if (!item.icon().isNull() && item.property("menuItemStateDash").toBool()) {
        item.setIcon({});
    }
    item.setProperty("menuItemStateDash", state == CheckState::mixed);
}

void applyAnswer(QAction& item, const CommandAnswer& answer) {
    item.setEnabled(answer.enabled);
    // An absent field leaves that part of the item as it was. The answer's opacity is not applied
    // here.
    if (answer.title) {
        item.setText(qik::ui::itemText(*answer.title));
    }
    if (answer.check) {
        applyCheckState(item, *answer.check);
    }
    if (answer.visible) {
        item.setVisible(*answer.visible);
    }
    if (answer.tag) {
        item.setData(*answer.tag);
    }
}

} // namespace corvalo
