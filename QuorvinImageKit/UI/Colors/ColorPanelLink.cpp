#include "QuorvinImageKit/UI/Colors/ColorPanelLink.hpp"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QColorDialog>
#include <QIcon>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <utility>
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

std::vector<ColorPickerPageMaker>& colorPickerPageMakers() {
    static std::vector<ColorPickerPageMaker> makers;
    return makers;
}

// The page that is sending its colour to the dialog now, and whether the dialog is handing a
// colour to its pages (then their own echoes go nowhere).
const ColorPickerPage* s_sendingPage = nullptr;
bool s_deliveringToPages = false;

// The pages of the shared dialog, a child of it: the dialog's own widgets (page 0), hidden while
// another page shows, the registered pages with their views and the row of page buttons.
class SharedDialogPages final : public QObject {
public:
    explicit SharedDialogPages(QColorDialog& dialog) : QObject(&dialog), m_dialog(dialog) {
        setObjectName("sharedColorDialogPages");
        for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            m_bareWidgets.emplace_back(child);
        }
        m_layout = qobject_cast<QBoxLayout*>(dialog.layout());
        m_row = new QWidget(&dialog);
        m_row->setObjectName("colorPickerPageButtons");
        auto* rowLayout = new QHBoxLayout(m_row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(2);
        m_buttons = new QButtonGroup(this);
        m_buttons->setExclusive(true);
        QToolButton* bare = addButton(QIcon::fromTheme("color-management"), QObject::tr("Colors"));
        bare->setText(QObject::tr("Colors"));
        bare->setChecked(true);
        rowLayout->addStretch();
        if (m_layout) {
            m_layout->insertWidget(0, m_row);
        }
        m_row->hide();
        QObject::connect(m_buttons, &QButtonGroup::idClicked, this, [](int id) { showSharedColorDialogPage(id); });
        QObject::connect(&dialog, &QColorDialog::currentColorChanged, this,
                         [this](const QColor& color) { deliver(color, s_sendingPage); });
    }

    void addPage(std::unique_ptr<ColorPickerPage> page) {
        if (!page) {
            return;
        }
        QToolButton* button = addButton(page->provideNewButtonImage(), page->buttonToolTip());
        button->setObjectName(QStringLiteral("colorPickerPageButton%1").arg(m_pages.size() + 1));
        auto* rowLayout = static_cast<QHBoxLayout*>(m_row->layout());
        rowLayout->insertWidget(rowLayout->count() - 1, button);
        m_row->setVisible(m_layout != nullptr);
        {
            const QSignalBlocker blocker(m_dialog);
            const bool delivering = std::exchange(s_deliveringToPages, true);
            page->setColor(m_dialog.currentColor());
            s_deliveringToPages = delivering;
        }
        m_pages.push_back({std::move(page), nullptr});
    }

    [[nodiscard]] std::vector<ColorPickerPage*> pages() const {
        std::vector<ColorPickerPage*> result;
        for (const auto& entry : m_pages) {
            result.push_back(entry.page.get());
        }
        return result;
    }
    [[nodiscard]] int current() const { return m_current; }

    void show(int index) {
        if (index < 0 || index > static_cast<int>(m_pages.size()) || !m_layout || index == m_current) {
            return;
        }
        if (m_current == 0) {
            // The dialog's own widgets that show now; those it hides itself stay hidden.
            m_hiddenBare.clear();
            for (const auto& widget : m_bareWidgets) {
                if (widget && !widget->isHidden()) {
                    m_hiddenBare.push_back(widget);
                    widget->hide();
                }
            }
        } else if (QWidget* view = m_pages[static_cast<std::size_t>(m_current - 1)].view) {
            view->hide();
        }
        m_current = index;
        if (index == 0) {
            for (const auto& widget : m_hiddenBare) {
                if (widget) {
                    widget->show();
                }
            }
            m_hiddenBare.clear();
        } else {
            auto& entry = m_pages[static_cast<std::size_t>(index - 1)];
            QWidget* view = entry.page->provideNewView(!entry.view);
            if (view && view != entry.view) {
                entry.view = view;
                view->setMinimumSize(view->minimumSize().expandedTo(entry.page->minContentSize()));
                m_layout->addWidget(view, 1);
            }
            if (view) {
                view->show();
            }
        }
        if (QAbstractButton* button = m_buttons->button(index)) {
            button->setChecked(true);
        }
        m_dialog.adjustSize();
    }

    void deliver(const QColor& color, const ColorPickerPage* except) {
        const QSignalBlocker blocker(m_dialog);
        const bool delivering = std::exchange(s_deliveringToPages, true);
        // A copy: a page may register another while it takes the colour.
        for (ColorPickerPage* page : pages()) {
            if (page != except) {
                page->setColor(color);
            }
        }
        s_deliveringToPages = delivering;
    }

private:
    struct Entry {
        std::unique_ptr<ColorPickerPage> page;
        QPointer<QWidget> view;
    };

    QToolButton* addButton(const QIcon& icon, const QString& toolTip) {
        auto* button = new QToolButton(m_row);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIcon(icon);
        button->setIconSize(QSize(24, 24));
        button->setToolTip(toolTip);
        m_buttons->addButton(button, static_cast<int>(m_buttons->buttons().size()));
        return button;
    }

    QColorDialog& m_dialog;
    QBoxLayout* m_layout = nullptr;
    QWidget* m_row = nullptr;
    QButtonGroup* m_buttons = nullptr;
    std::vector<QPointer<QWidget>> m_bareWidgets;
    std::vector<QPointer<QWidget>> m_hiddenBare;
    std::vector<Entry> m_pages;
    int m_current = 0;
};

SharedDialogPages* sharedDialogPages() {
    const auto& dialog = sharedColorDialogPointer();
    return dialog ? dialog->findChild<SharedDialogPages*>("sharedColorDialogPages", Qt::FindDirectChildrenOnly)
                  : nullptr;
}

} // namespace

void ColorPickerPage::sendColor(const QColor& color) const {
    if (s_deliveringToPages) {
        return;
    }
    const ColorPickerPage* sending = std::exchange(s_sendingPage, this);
    m_colorPanel->setCurrentColor(color);
    s_sendingPage = sending;
}

void registerColorPickerPage(ColorPickerPageMaker maker) {
    if (!maker) {
        return;
    }
    colorPickerPageMakers().push_back(maker);
    if (SharedDialogPages* pages = sharedDialogPages()) {
        pages->addPage(maker(*sharedColorDialogPointer()));
    }
}

std::vector<ColorPickerPage*> sharedColorDialogPages() {
    const SharedDialogPages* pages = sharedDialogPages();
    return pages ? pages->pages() : std::vector<ColorPickerPage*>{};
}

void showSharedColorDialogPage(int index) {
    if (SharedDialogPages* pages = sharedDialogPages()) {
        pages->show(index);
    }
}

int sharedColorDialogPageIndex() {
    const SharedDialogPages* pages = sharedDialogPages();
    return pages ? pages->current() : 0;
}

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
        auto* pages = new SharedDialogPages(*dialog);
        for (const auto& maker : colorPickerPageMakers()) {
            pages->addPage(maker(*dialog));
        }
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
    if (SharedDialogPages* pages = sharedDialogPages()) {
        pages->deliver(color, nullptr);
    }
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
