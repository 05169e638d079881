/*
 * Connects the wheel to the colour dialog in both directions: setColor converts a dialog colour
 * and hands it to the wheel, and the callback set in provideNewView sends the wheel's colours
 * back. The strings and the button image come from compiled-in resources, which are registered
 * before each is looked up.
 */
#include "Verdasel/Verdasel.hpp"

#include "Verdasel/VerdaselResources.hpp"

#include <QColorDialog>
#include <QFile>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>

namespace verdasel {

namespace {

const QJsonObject& verdaselStrings() {
    static const QJsonObject strings = [] {
        ensureVerdaselResources();
        QFile file(QStringLiteral(":/Verdasel/Localizable.json"));
        // An unreadable file or invalid JSON gives an empty table, kept for the whole run, so each
        // key then stands for its own text.
        if (!file.open(QIODevice::ReadOnly)) {
            return QJsonObject();
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return strings;
}

} // namespace

QString localizedVerdaselString(std::string_view key) {
    const QString name = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    const QJsonValue value = verdaselStrings().value(name);
    return value.isString() && !value.toString().isEmpty() ? value.toString() : name;
}

Verdasel::Verdasel(QColorDialog& colorPanel)
    : qik::ui::ColorPickerPage(colorPanel), m_colorWheelView(new TriangleColorWheel(&colorPanel)) {
    m_colorWheelView->setObjectName("TriangleColorWheel");
    // In the dialog from the start, out of sight until the dialog shows the page.
    m_colorWheelView->hide();
}

// The QPointer clears itself if the dialog destroys the view first, so nothing is deleted twice.
Verdasel::~Verdasel() {
    // The dialog owns the view once shown; if it is still there, it goes with the page.
    delete m_colorWheelView.data();
}

QString Verdasel::buttonToolTip() const { return localizedVerdaselString(buttonToolTipKey); }

QIcon Verdasel::provideNewButtonImage() const {
    ensureVerdaselResources();
    // No length is passed, so this relies on buttonImageName being a null-terminated literal.
    return QIcon(QStringLiteral(":/Verdasel/%1.png").arg(QString::fromUtf8(buttonImageName.data())));
}

QSize Verdasel::minContentSize() const { return {168, minimumHeight}; }

QWidget* Verdasel::provideNewView(bool initialRequest) {
    // The callback is attached once, and not before the first request, so earlier wheel changes
    // don't reach the dialog. It captures this, which holds because the destructor deletes the
    // view.
    if (initialRequest && m_colorWheelView && !m_colorWheelView->hasColorPanel()) {
        m_colorWheelView->setMinimumHeight(std::max(m_colorWheelView->minimumHeight(), minimumHeight));
        m_colorWheelView->setColorPanel([this](const QColor& color) { sendColor(color); });
    }
    return m_colorWheelView;
}

void Verdasel::setColor(const QColor& color) {
    if (!m_colorWheelView) {
        return;
    }
    if (const auto pixel = qik::ui::colorFromDisplay(color, m_colorWheelView->colorSpace())) {
        m_colorWheelView->setColor(*pixel);
    }
}

void registerVerdasel() {
    static bool registered = false;
    // exchange returns the old flag while setting it, so only the first call goes on.
    if (std::exchange(registered, true)) {
        return;
    }
    qik::ui::registerColorPickerPage([](QColorDialog& panel) -> std::unique_ptr<qik::ui::ColorPickerPage> {
        return std::make_unique<Verdasel>(panel);
    });
}

} // namespace verdasel
