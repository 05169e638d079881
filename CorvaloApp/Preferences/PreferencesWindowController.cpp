#include "CorvaloApp/Preferences/PreferencesWindowController.hpp"

#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Settings/ColorArchive.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace corvalo {

namespace {

// One appearance choice: a swatch in its highlight box above its caption; a click chooses it.
class AppearanceChoice final : public QFrame {
public:
    AppearanceChoice(QWidget* parent, std::function<void()> choose) : QFrame(parent), m_choose(std::move(choose)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (rect().contains(event->position().toPoint()) && m_choose) {
            m_choose();
        }
    }

private:
    std::function<void()> m_choose;
};

int tagOf(const QComboBox& box) { return box.currentData().toInt(); }

void selectTag(QComboBox& box, int tag) {
    const int index = box.findData(tag);
    if (index >= 0) {
        box.setCurrentIndex(index);
    }
}

} // namespace

bool platformGrantsScreenCapture() { return QGuiApplication::platformName() == "xcb"; }

PreferencesWindowController::PreferencesWindowController(fnd::UserDefaults& defaults)
    : SharedWindowController(std::string(identifier)), screenCaptureAccess(platformGrantsScreenCapture),
      requestScreenCaptureAccess(platformGrantsScreenCapture), m_defaults(defaults) {}

// Its observations name its own colour button by address: once gone, a later button at that
// address would reach a controller that no longer exists.
PreferencesWindowController::~PreferencesWindowController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

PreferencesWindowController& PreferencesWindowController::shared() {
    static auto* controller = new PreferencesWindowController(fnd::UserDefaults::standard());
    return *controller;
}

std::unique_ptr<QWidget> PreferencesWindowController::loadWindow() {
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
    window->setWindowTitle(QObject::tr("Preferences"));
    auto* form = new QFormLayout(window.get());

    auto* appearance = new QWidget(window.get());
    auto* appearanceRow = new QHBoxLayout(appearance);
    const auto addChoice = [&](int tag, const QString& caption, QColor swatch, QColor secondHalf, QFrame*& highlight,
                               QLabel*& label, QWidget*& button) {
        auto* column = new QVBoxLayout;
        auto* box = new AppearanceChoice(appearance, [this, tag] { updateInterfaceTheme(tag); });
        box->setFrameShape(QFrame::StyledPanel);
        box->setBackgroundRole(QPalette::Highlight);
        box->setFixedSize(76, 52);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(4, 4, 4, 4);
        // Drawn, not filled from the palette: the box's highlight role would otherwise reach the face.
        auto* face = new QLabel(box);
        face->setFixedSize(68, 44);
        QPixmap picture(face->size());
        picture.fill(swatch);
        QPainter painter(&picture);
        painter.fillRect(QRect(picture.width() / 2, 0, picture.width() - picture.width() / 2, picture.height()),
                         secondHalf);
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
        painter.end();
        face->setPixmap(picture);
        inner->addWidget(face);
        highlight = box;
        button = face;
        label = new QLabel(caption, appearance);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(box, 0, Qt::AlignHCenter);
        column->addWidget(label);
        appearanceRow->addLayout(column);
    };
    const QColor light(236, 236, 236);
    const QColor dark(50, 50, 50);
    addChoice(0, QObject::tr("Light"), light, light, m_ui.lightAppearanceHighlight, m_ui.lightAppearanceLabel,
              m_ui.lightAppearanceButton);
    addChoice(1, QObject::tr("Dark"), dark, dark, m_ui.darkAppearanceHighlight, m_ui.darkAppearanceLabel,
              m_ui.darkAppearanceButton);
    addChoice(2, QObject::tr("Auto"), light, dark, m_ui.autoAppearanceHighlight, m_ui.autoAppearanceLabel,
              m_ui.autoAppearanceButton);
    form->addRow(QObject::tr("Appearance:"), appearance);

    auto* background = new QWidget(window.get());
    auto* backgroundRow = new QHBoxLayout(background);
    backgroundRow->setContentsMargins(0, 0, 0, 0);
    m_ui.backgroundColorTypeButton = new QComboBox(background);
    m_ui.backgroundColorTypeButton->addItem(QObject::tr("Default"), 0);
    m_ui.backgroundColorTypeButton->addItem(QObject::tr("Custom"), 1);
    m_ui.backgroundColorButton = new qik::ui::ColorButton(background);
    backgroundRow->addWidget(m_ui.backgroundColorTypeButton);
    backgroundRow->addWidget(m_ui.backgroundColorButton);
    backgroundRow->addStretch();
    form->addRow(QObject::tr("Canvas background:"), background);
    QObject::connect(m_ui.backgroundColorTypeButton, &QComboBox::activated, window.get(),
                     [this] { updateImageViewBackgroundColorType(); });

    m_ui.imageBorderTypeButton = new QComboBox(window.get());
    m_ui.imageBorderTypeButton->addItem(QObject::tr("None"), 0);
    m_ui.imageBorderTypeButton->addItem(QObject::tr("Frame"), 1);
    m_ui.imageBorderTypeButton->addItem(QObject::tr("Shadow"), 2);
    form->addRow(QObject::tr("Canvas border:"), m_ui.imageBorderTypeButton);
    QObject::connect(m_ui.imageBorderTypeButton, &QComboBox::activated, window.get(),
                     [this] { updateImageBorderType(); });

    m_ui.allowSamplingOutsidePanel = new QWidget(window.get());
    auto* sampling = new QVBoxLayout(m_ui.allowSamplingOutsidePanel);
    sampling->setContentsMargins(0, 0, 0, 0);
    m_ui.allowSamplingOutsideButton =
        new QCheckBox(QObject::tr("Allow colour sampling outside the application"), m_ui.allowSamplingOutsidePanel);
    m_ui.allowSamplingOutsideButton->setTristate(true);
    sampling->addWidget(m_ui.allowSamplingOutsideButton);
    auto* description = new QLabel(QObject::tr("Sampling colours from other windows needs access to the screen, "
                                               "which this desktop session does not give to applications."),
                                   m_ui.allowSamplingOutsidePanel);
    description->setWordWrap(true);
    m_ui.allowSamplingOutsideDescriptionPanel = description;
    sampling->addWidget(description);
    form->addRow(QObject::tr("Colour sampling:"), m_ui.allowSamplingOutsidePanel);
    // The box's own state change is replaced by the stored value on refresh.
    QObject::connect(m_ui.allowSamplingOutsideButton, &QCheckBox::clicked, window.get(),
                     [this] { toggleIsSamplingOutsideAllowed(); });

    m_ui.colorPickerButton = new QComboBox(window.get());
    m_ui.colorPickerButton->addItem(QObject::tr("Colour Chooser"), 0);
    m_ui.colorPickerButton->addItem(QObject::tr("Desktop Colour Dialog"), 1);
    form->addRow(QObject::tr("Colour wells open:"), m_ui.colorPickerButton);
    QObject::connect(m_ui.colorPickerButton, &QComboBox::activated, window.get(),
                     [this] { setSelectedColorPickerMenuItem(tagOf(*m_ui.colorPickerButton)); });
    return window;
}

void PreferencesWindowController::windowDidLoad() {
    // The title stays "Preferences": the desktop has no other name for it.
    m_observations.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
        qik::ui::ColorButton::colorDidChangeNotification, m_ui.backgroundColorButton,
        [this](const fnd::Notification& n) { takeColorFromNotification(n); }, this));
    updateInterface();
}

int PreferencesWindowController::selectedColorPickerMenuItem() const {
    return m_defaults.boolean(defaults::useSystemColorPicker) ? 1 : 0;
}

void PreferencesWindowController::setSelectedColorPickerMenuItem(int item) {
    const bool useSystem = item == 1;
    m_defaults.set(defaults::useSystemColorPicker, useSystem);
    qik::ui::ColorButton::setUseSystemColorPanel(useSystem);
}

void PreferencesWindowController::updateInterfaceTheme(int tag) {
    static constexpr std::string_view values[] = {defaults::appearanceLight, defaults::appearanceDark,
                                                  defaults::appearanceAuto};
    if (tag < 0 || tag > 2) {
        return;
    }
    m_defaults.set(defaults::appearance, std::string(values[tag]));
    updateInterface();
}

void PreferencesWindowController::updateImageViewBackgroundColorType() {
    const int tag = tagOf(*m_ui.backgroundColorTypeButton);
    if (tag == 1) {
        m_defaults.set(defaults::imageViewBackgroundType, std::string(defaults::backgroundTypeCustom));
        m_ui.backgroundColorButton->show();
    } else if (tag == 0) {
        m_defaults.set(defaults::imageViewBackgroundType, std::string(defaults::backgroundTypeDefault));
        m_ui.backgroundColorButton->hide();
    }
}

void PreferencesWindowController::updateImageBorderType() {
    static constexpr std::string_view values[] = {defaults::borderTypeNone, defaults::borderTypeFrame,
                                                  defaults::borderTypeShadow};
    const int tag = tagOf(*m_ui.imageBorderTypeButton);
    if (tag >= 0 && tag <= 2) {
        m_defaults.set(defaults::imageViewBorderType, std::string(values[tag]));
    }
}

void PreferencesWindowController::toggleIsSamplingOutsideAllowed() {
    const bool wasAllowed = m_defaults.boolean(defaults::allowSamplingOutside);
    m_defaults.set(defaults::allowSamplingOutside, !wasAllowed);
    if (!wasAllowed && !screenCaptureAccess()) {
        (void)requestScreenCaptureAccess();
    }
    updateInterface();
}

void PreferencesWindowController::takeColorFromNotification(const fnd::Notification&) {
    if (m_updating) {
        return;
    }
    if (const auto archive =
            archiveColor(m_ui.backgroundColorButton->color(), m_ui.backgroundColorButton->colorSpace())) {
        m_defaults.set(defaults::imageViewBackgroundColor, *archive);
    }
}

void PreferencesWindowController::showAppearance(QFrame* highlight, QLabel* label, bool chosen) {
    highlight->setAutoFillBackground(chosen);
    highlight->setFrameShape(chosen ? QFrame::StyledPanel : QFrame::NoFrame);
    QFont font = label->font();
    font.setWeight(chosen ? QFont::Medium : QFont::Normal);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, chosen ? QGuiApplication::palette().color(QPalette::WindowText)
                                                  : QGuiApplication::palette().color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

void PreferencesWindowController::updateInterface() {
    (void)window();
    m_updating = true;
    if (const auto appearance = m_defaults.string(defaults::appearance)) {
        const bool light = *appearance == defaults::appearanceLight;
        const bool dark = *appearance == defaults::appearanceDark;
        const bool automatic = *appearance == defaults::appearanceAuto;
        if (light || dark || automatic) {
            showAppearance(m_ui.lightAppearanceHighlight, m_ui.lightAppearanceLabel, light);
            showAppearance(m_ui.darkAppearanceHighlight, m_ui.darkAppearanceLabel, dark);
            showAppearance(m_ui.autoAppearanceHighlight, m_ui.autoAppearanceLabel, automatic);
        }
    }
    if (const auto type = m_defaults.string(defaults::imageViewBackgroundType)) {
        if (*type == defaults::backgroundTypeDefault) {
            selectTag(*m_ui.backgroundColorTypeButton, 0);
            m_ui.backgroundColorButton->hide();
        } else if (*type == defaults::backgroundTypeCustom) {
            selectTag(*m_ui.backgroundColorTypeButton, 1);
            m_ui.backgroundColorButton->show();
        }
    }
    m_ui.backgroundColorButton->setColorSpace(cg::ColorSpace::sRGB());
    if (const auto data = m_defaults.data(defaults::imageViewBackgroundColor)) {
        if (const auto color = unarchiveColor(*data)) {
            m_ui.backgroundColorButton->setColorSpace(color->colorSpace);
            m_ui.backgroundColorButton->setColor(color->color);
        }
    }
    if (const auto border = m_defaults.string(defaults::imageViewBorderType)) {
        if (*border == defaults::borderTypeNone) {
            selectTag(*m_ui.imageBorderTypeButton, 0);
        } else if (*border == defaults::borderTypeFrame) {
            selectTag(*m_ui.imageBorderTypeButton, 1);
        } else if (*border == defaults::borderTypeShadow) {
            selectTag(*m_ui.imageBorderTypeButton, 2);
        }
    }
    const bool access = screenCaptureAccess();
    const bool allowed = m_defaults.boolean(defaults::allowSamplingOutside);
    m_ui.allowSamplingOutsidePanel->show();
    m_ui.allowSamplingOutsideDescriptionPanel->setVisible(!access);
    m_ui.allowSamplingOutsideButton->setCheckState(!allowed ? Qt::Unchecked
                                                   : access ? Qt::Checked
                                                            : Qt::PartiallyChecked);
    selectTag(*m_ui.colorPickerButton, selectedColorPickerMenuItem());
    m_updating = false;
}

} // namespace corvalo
