// A style that turns widget animations off: the user's wish for less motion.
#pragma once

#include <QProxyStyle>

namespace qtk::ui::test {

class StillStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Widget_Animation_Duration) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace qtk::ui::test
