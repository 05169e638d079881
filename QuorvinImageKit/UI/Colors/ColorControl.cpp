/*
 * Runs a colour chooser: a toolbar that switches between five pages, a sampler button that can be
 * hidden, and the colour and space the pages share. showColorPanel builds a page when it is first
 * shown, keeps it in m_panels by tag, brings it up to date and puts it in the switcher. A colour
 * picked in a page climbs through ColorPanel::setColor to ColorControl::setColor, which makes it
 * opaque, hands it to the shown page and posts it. switchPanel, used by the toolbar, also saves
 * the choice; the constructor and the restore methods show a page without saving it.
 */
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"

#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanels.hpp"
#include "QuorvinImageKit/UI/Colors/ColorSampler.hpp"
#include "QuorvinImageKit/UI/Colors/CustomSegmentedButton.hpp"
#include "QuorvinImageKit/UI/Colors/ImageColorPanel.hpp"
#include "QuorvinToolKit/UI/Views/ViewSwitcher.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QSettings>

namespace qik::ui {

namespace {

// One page of the chooser. defaultsValue is what the user defaults store, so changing one loses
// saved choices. It is also read through data() alone, which needs the terminating zero that a
// string literal has.
struct ChooserPageRow {
    int tag;
    const char* toolTip;
    std::string_view defaultsValue;
};

// Left to right: triangle, wheel, sliders, lists, image palettes.
constexpr std::array<ChooserPageRow, 5> kChooserPages{{
    {ColorControl::trianglePanel, QT_TRANSLATE_NOOP("ColorControl", "Color Triangle"), "Saturation & Value Panel"},
    {ColorControl::wheelPanel, QT_TRANSLATE_NOOP("ColorControl", "Color Wheel"), "Wheel"},
    {ColorControl::slidersPanel, QT_TRANSLATE_NOOP("ColorControl", "Color Sliders"), "Sliders"},
    {ColorControl::listsPanel, QT_TRANSLATE_NOOP("ColorControl", "Color Palettes"), "Lists"},
    {ColorControl::imagePanel, QT_TRANSLATE_NOOP("ColorControl", "Image Palettes"), "Image"},
}};

// Null for an unknown tag, which callers use as their test that a tag is valid.
const ChooserPageRow* chooserPage(int tag) {
    for (const auto& row : kChooserPages) {
        if (row.tag == tag) {
            return &row;
        }
    }
    return nullptr;
}

// The object is the chooser itself, so a well can listen to its own popup's chooser and not to
// others.
void postChooserColor(const void* object, const qic::PixelRGBA32& color) {
    fnd::UserInfo info;
    info.emplace(std::string(colorUserInfoKey), color);
    fnd::NotificationCenter::defaultCenter().post(ColorControl::colorDidChangeNotification, object, std::move(info));
}

// The switcher's pictures, drawn: each page's own emblem.
QIcon chooserPageIcon(int tag) {
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(2, 2, 12, 12);
    // A conical gradient runs anticlockwise from its start angle, here the top, so the hues are
    // laid in reverse to run clockwise. Stop 1, 60 degrees to the left of the top, gets 1 - 1/6,
    // or 300 degrees; fmod turns the 1.0 of stop 0 into 0, so both ends are red and meet without a
    // seam.
    QConicalGradient hues(r.center(), 90);
    for (int i = 0; i <= 6; ++i) {
        hues.setColorAt(i / 6.0, QColor::fromHsvF(std::fmod(1.0 - i / 6.0, 1.0), 1, 1));
    }
    switch (tag) {
    case ColorControl::trianglePanel: {
        p.setPen(QPen(QBrush(hues), 2.0));
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        const QPointF c = r.center();
        QPolygonF tri({{c.x(), c.y() - 3.5}, {c.x() - 3, c.y() + 2}, {c.x() + 3, c.y() + 2}});
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 120, 120));
        p.drawPolygon(tri);
        break;
    }
    case ColorControl::wheelPanel:
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(hues));
        p.drawEllipse(r);
        break;
    case ColorControl::slidersPanel:
        p.setPen(QPen(QColor(110, 110, 110), 1.5));
        for (int i = 0; i < 3; ++i) {
            const double y = 4.5 + i * 3.5;
            p.drawLine(QPointF(2.5, y), QPointF(13.5, y));
            // The knobs step to the right going down: x is 4.5, 8 and 11.5.
            p.drawEllipse(QPointF(4.5 + i * 3.5, y), 1.2, 1.2);
        }
        break;
    case ColorControl::imagePanel: {
        // A small landscape: sky, sun and a hill.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 160, 230));
        p.drawRoundedRect(r, 2, 2);
        p.setBrush(QColor(250, 200, 60));
        p.drawEllipse(QPointF(r.left() + 8.5, r.top() + 3.5), 1.8, 1.8);
        p.setBrush(QColor(70, 150, 70));
        p.drawPolygon(QPolygonF({{r.left(), r.bottom()}, {r.left() + 5, r.top() + 6}, {r.right(), r.bottom()}}));
        break;
    }
    default: {
        const QColor colors[] = {QColor(230, 60, 50), QColor(50, 170, 70), QColor(40, 110, 240), QColor(240, 190, 40)};
        // The lists page has no case of its own and lands here: four swatches, two by two, with i
        // = 3 at 8.5, 8.5.
        for (int i = 0; i < 4; ++i) {
            p.fillRect(QRectF(2.5 + (i % 2) * 6, 2.5 + (i / 2) * 6, 5, 5), colors[i]);
        }
        break;
    }
    }
    return QIcon(pixmap);
}

} // namespace

ColorPanel::ColorPanel(QWidget* parent) : QWidget(parent) {}

void ColorPanel::setColor(const qic::PixelRGBA32& color) {
    if (color == m_color) {
        return;
    }
    const qic::PixelRGBA32 old = m_color;
    // Stored before the chooser is told, because the chooser hands the colour back to the shown
    // page; that call finds it equal and returns. A page without a chooser just keeps its colour.
    // colorDidChange comes last, when both sides agree.
    m_color = color;
    if (m_colorControl) {
        m_colorControl->setColor(m_color);
    }
    colorDidChange(old);
}

void ColorPanel::colorDidChange(const qic::PixelRGBA32&) {}

std::optional<qic::PixelRGBA32> colorFromNotification(const fnd::Notification& notification) {
    const auto it = notification.userInfo.find(colorUserInfoKey);
    if (it == notification.userInfo.end()) {
        return std::nullopt;
    }
    // any_cast matches the exact type, so each pixel type is tried in turn and the narrower ones
    // are widened to PixelRGBA32. Another type ends as nullopt, like a missing entry.
    if (const auto* c = std::any_cast<qic::PixelRGBA32>(&it->second)) {
        return *c;
    }
    if (const auto* c = std::any_cast<qic::PixelRGBA16>(&it->second)) {
        return qic::PixelRGBA32(*c);
    }
    if (const auto* c = std::any_cast<qic::PixelARGB8>(&it->second)) {
        return qic::PixelRGBA32(*c);
    }
    return std::nullopt;
}

ColorControl::ColorControl(QWidget* parent) : ColorControl(fnd::UserDefaults::standard(), parent) {}

// The defaults are held by reference and used for as long as the chooser lives, so they must
// outlive it.
ColorControl::ColorControl(fnd::UserDefaults& defaults, QWidget* parent) : QWidget(parent), m_defaults(defaults) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(20, 0, 20, 0);
    column->addLayout(top);

    m_toolbar = new CustomSegmentedButton(this);
    m_toolbar->setObjectName("toolbarButton");
    std::vector<CustomSegmentedButton::Segment> segments;
    for (const auto& row : kChooserPages) {
        CustomSegmentedButton::Segment s;
        s.width = 28;
        s.image = chooserPageIcon(row.tag);
        s.toolTip = tr(row.toolTip);
        // Copied so that each action keeps its own page's tag after the loop has moved on.
        const int tag = row.tag;
        s.action = [this, tag] { switchPanel(tag); };
        segments.push_back(std::move(s));
    }
    m_toolbar->setSegments(std::move(segments));
    top->addWidget(m_toolbar, 0, Qt::AlignLeft | Qt::AlignTop);
    top->addStretch(1);

    m_samplerButton = new CustomSegmentedButton(this);
    m_samplerButton->setObjectName("colorSamplerButton");
    {
        CustomSegmentedButton::Segment s;
        s.image = colorSamplerIcon();
        s.toolTip = tr("Sample Color");
        s.action = [this] { sampleColor(); };
        m_samplerButton->setSegments({std::move(s)});
    }
    m_samplerButton->setVisible(m_hasColorSamplerButton);
    top->addWidget(m_samplerButton, 0, Qt::AlignRight | Qt::AlignTop);

    m_panelSwitcher = new qtk::ui::ViewSwitcher(this);
    column->addWidget(m_panelSwitcher, 1);

    const auto stored = m_defaults.string(selectedPanelDefaultsKey);
    // The wheel page stands in when nothing is stored or the stored text matches no row.
    int tag = wheelPanel;
    for (const auto& row : kChooserPages) {
        if (stored && *stored == row.defaultsValue) {
            tag = row.tag;
        }
    }
    // Called directly rather than through switchPanel, so building a chooser does not write the
    // defaults.
    showColorPanel(tag);
}

ColorControl::~ColorControl() = default;

// Null for a tag out of range and also for a page not yet shown, so callers have to test the
// result.
ColorPanel* ColorControl::panel(int tag) const {
    return tag >= 0 && tag < static_cast<int>(m_panels.size()) ? m_panels[static_cast<std::size_t>(tag)] : nullptr;
}

// The page comes without a parent; showColorPanel gives it one. The tag decides the class, which
// the casts to SlidersColorPanel elsewhere rely on.
ColorPanel* ColorControl::makePanel(int tag) {
    switch (tag) {
    case wheelPanel:
        return new WheelColorPanel;
    case slidersPanel:
        return new SlidersColorPanel(m_defaults);
    case listsPanel:
        return new ListsColorPanel(m_defaults);
    case trianglePanel:
        return new SaturationValueColorPanel;
    case imagePanel:
        return new ImageColorPanel(ImagePalettesManager::shared(), m_defaults);
    default:
        return nullptr;
    }
}

void ColorControl::showColorPanel(int tag) {
    if (!chooserPage(tag)) {
        return;
    }
    m_selectedTag = tag;
    for (std::size_t i = 0; i < kChooserPages.size(); ++i) {
        // Compared by tag, since a segment's position follows the table's order and need not equal
        // the tag.
        m_toolbar->segment(static_cast<int>(i)).isSelected = kChooserPages[i].tag == tag;
    }
    m_toolbar->update();
    auto& slot = m_panels[static_cast<std::size_t>(tag)];
    if (!slot) {
        slot = makePanel(tag);
        // Owned by the chooser: the switcher only shows it.
        slot->setParent(this);
        slot->hide();
        // m_color is already the chooser's colour, so when the page passes it up in setColor the
        // chooser sees no change and posts nothing.
        slot->setColorControl(this);
        slot->setColor(m_color);
        // The page opens as the restored state left it.
        if (tag == slidersPanel && !m_slidersState.isEmpty()) {
            static_cast<SlidersColorPanel*>(slot)->restoreState(m_slidersState);
        }
        // The name is composed once, when the page is built, so the chooser's own object name has
        // to be set before that to count.
        if (!objectName().isEmpty()) {
            slot->setObjectName(objectName() + " " + QString::fromUtf8(chooserPage(tag)->defaultsValue.data()) +
                                " Color Panel");
        }
    }
    slot->setEnabled(isEnabled());
    // setColor reaches only the shown page, so a page coming back catches up here on what changed
    // while it was hidden. The lists page is left with the colour it last had.
    if (tag != listsPanel) {
        slot->setColor(m_color);
        slot->setColorSpace(m_colorSpace);
        slot->update();
    }
    // The old page is taken out and made the chooser's child again before the new one goes in, so
    // it stays alive with its state for the next switch.
    if (QWidget* previous = m_panelSwitcher->contentView(); previous && previous != slot) {
        m_panelSwitcher->setContentView(nullptr);
        previous->setParent(this);
        previous->hide();
    }
    m_panelSwitcher->setContentView(slot);
    // The page was hidden explicitly, and such a widget does not appear along with its parent, so
    // it has to be shown by name.
    slot->show();
}

// The page is shown first, so a failure to save the choice cannot keep it from opening.
void ColorControl::switchPanel(int tag) {
    const ChooserPageRow* row = chooserPage(tag);
    if (!row) {
        return;
    }
    showColorPanel(tag);
    try {
        m_defaults.set(selectedPanelDefaultsKey, std::string(row->defaultsValue));
    } catch (...) {
        // An unsaved default only forgets the choice for the next launch.
    }
}

void ColorControl::setColor(const qic::PixelRGBA32& color) {
    // Alpha is dropped before the comparison: (1, 0, 0, 0.5) arriving at a chooser on (1, 0, 0, 1)
    // is no change and posts nothing.
    qic::PixelRGBA32 opaque = color;
    opaque.setAlpha(1.0f);
    if (opaque == m_color) {
        return;
    }
    m_color = opaque;
    // The page is updated before the post, so observers find chooser and page in agreement. The
    // page's own call back into this method ends at the equality test.
    if (ColorPanel* shown = panel(m_selectedTag)) {
        shown->setColor(m_color);
    }
    postChooserColor(this, m_color);
}

void ColorControl::setColorSpace(cg::ColorSpace space) {
    m_colorSpace = std::move(space);
    // Pages not yet built are skipped; they get the space from showColorPanel when first shown.
    for (const int tag : {wheelPanel, trianglePanel, imagePanel}) {
        if (ColorPanel* p = panel(tag)) {
            p->setColorSpace(m_colorSpace);
            p->update();
        }
    }
}

void ColorControl::setHasColorSamplerButton(bool has) {
    m_hasColorSamplerButton = has;
    m_samplerButton->setVisible(has);
}

void ColorControl::sampleColor() {
    // Without a sampled colour the chooser keeps the one it has.
    if (const auto sampled = ColorSampler::sampleScreenColor(m_colorSpace, false)) {
        setColor(*sampled);
    }
}

void ColorControl::encodeRestorableState(QSettings& state) const {
    state.setValue(QString::fromUtf8(selectedPanelStateKey.data()), m_selectedTag);
    // The sliders' entries are written one by one below a common prefix, as a settings group,
    // instead of as one map value.
    const QVariantMap sliders = slidersState();
    for (auto it = sliders.begin(); it != sliders.end(); ++it) {
        state.setValue(QString::fromUtf8(slidersStateKey.data()) + "/" + it.key(), it.value());
    }
}

void ColorControl::restoreState(const QSettings& state) {
    restoreSelectedPanel(state.value(QString::fromUtf8(selectedPanelStateKey.data())));
    QVariantMap sliders;
    // Writing stores whatever keys the sliders page reports, but reading asks for these two by
    // name, so a new key in that page's state has to be added here as well.
    for (const char* key : {"selectedPanel", "formattingType"}) {
        const QString path = QString::fromUtf8(slidersStateKey.data()) + "/" + key;
        if (state.contains(path)) {
            sliders.insert(key, state.value(path));
        }
    }
    restoreSlidersState(sliders);
}

// The same two entries as in the settings form, but with the sliders' state nested as a map.
// ColorButton keeps this between popups.
QVariantMap ColorControl::restorableState() const {
    return {{QString::fromUtf8(selectedPanelStateKey.data()), m_selectedTag},
            {QString::fromUtf8(slidersStateKey.data()), slidersState()}};
}

void ColorControl::restoreState(const QVariantMap& state) {
    restoreSelectedPanel(state.value(QString::fromUtf8(selectedPanelStateKey.data())));
    restoreSlidersState(state.value(QString::fromUtf8(slidersStateKey.data())).toMap());
}

// The live page's state if it has been built, else the one last restored, so saving a chooser
// whose sliders were not opened does not lose it.
QVariantMap ColorControl::slidersState() const {
    if (const auto* sliders = static_cast<const SlidersColorPanel*>(panel(slidersPanel))) {
        return sliders->restorableState();
    }
    return m_slidersState;
}

// Kept even when the page is not built yet, for showColorPanel to apply then. An empty map means
// nothing was stored and leaves the present state.
void ColorControl::restoreSlidersState(const QVariantMap& state) {
    if (state.isEmpty()) {
        return;
    }
    m_slidersState = state;
    if (auto* sliders = static_cast<SlidersColorPanel*>(panel(slidersPanel))) {
        sliders->restoreState(state);
    }
}

void ColorControl::restoreSelectedPanel(const QVariant& stored) {
    // A missing value or a text such as "abc" would convert to 0 and pass the range test below, so
    // the type is checked first.
    const auto type = stored.typeId();
    if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt &&
        type != QMetaType::ULongLong) {
        return;
    }
    const qlonglong tag = stored.toLongLong();
    // Tested at 64 bits, before narrowing: 4294967297 would otherwise become 1 as an int and open
    // a page.
    if (tag >= 0 && tag <= 4) {
        showColorPanel(static_cast<int>(tag));
    }
}

void ColorControl::takeColorFromNotification(const fnd::Notification& notification) {
    if (const auto color = colorFromNotification(notification)) {
        setColor(*color);
    }
}

void ColorControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Pages are enabled and disabled explicitly, so hidden ones must follow too, or they would
        // come back in a stale state. Slots not yet filled are null; their pages take the state
        // when shown.
        for (ColorPanel* p : m_panels) {
            if (p) {
                p->setEnabled(isEnabled());
            }
        }
    }
    QWidget::changeEvent(event);
}

} // namespace qik::ui
