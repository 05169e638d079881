/*
 * Builds the sidebar panes that edit a glow or shadow, satin, stroke or emboss effect, and keeps
 * their controls in step with it. A constructor creates the rows, then ties the controls to the
 * effect's setters through weak pointers, so a pane may outlive its effect. Property notifications
 * from the effect queue updateControls on the main queue, which copies the effect's values back
 * into the widgets, so an edit returns as a refresh. That refresh must not count as a new edit:
 * check boxes are set with signals blocked, and a gradient is compared before it is written.
 */
#include "QuorvinImageKit/UI/Effects/EffectSettingsPanes.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSignalBlocker>

#include <any>
#include <cmath>
#include <type_traits>

namespace qik::ui {
namespace {

fnd::NotificationCenter& settingsPanesCenter() { return fnd::NotificationCenter::defaultCenter(); }

// The color may arrive as one of three pixel types, so each is tried in turn; the pointer form of
// any_cast yields null on a mismatch instead of throwing. A missing key or another type gives
// nullopt, which observeColor takes as nothing to do.
std::optional<qic::PixelRGBA32> colorFrom(const fnd::Notification& notification) {
    const auto it = notification.userInfo.find(colorUserInfoKey);
    if (it == notification.userInfo.end()) {
        return std::nullopt;
    }
    if (const auto* p = std::any_cast<qic::PixelRGBA32>(&it->second)) {
        return *p;
    }
    if (const auto* p = std::any_cast<qic::PixelRGBA16>(&it->second)) {
        return qic::PixelRGBA32(p->red(), p->green(), p->blue(), p->alpha());
    }
    if (const auto* p = std::any_cast<qic::PixelARGB8>(&it->second)) {
        return qic::PixelRGBA32(p->red(), p->green(), p->blue(), p->alpha());
    }
    return std::nullopt;
}

void showRow(PaneRows::SliderRow& row, double value, bool editable, const ThreePointScale* scale = nullptr) {
    // With a scale, the slider holds a position along its track while the field holds the real
    // value, so the two get different numbers for the same setting. Without one, both get the
    // value itself. This is the reverse of the mapping in wire, and both must be given the same
    // scale.
    row.slider->setDoubleValue(scale ? scale->position(value) : value);
    row.field->setDoubleValue(value);
    row.slider->setEnabled(editable);
    row.field->setEnabled(editable);
}

// The row's slider and field write through `write`; a three-point slider maps first.
void wire(PaneRows::SliderRow& row, std::function<void(double, bool fromSlider)> write,
          const ThreePointScale* scale = nullptr) {
    // The closure keeps the address of the scale, not a copy, so the scale must live as long as
    // the row's slider. The flag tells the writer that the value was dragged, which lets the angle
    // rows snap a drag but take a typed number exactly.
    row.slider->moved = [write, scale](double v) { write(scale ? scale->value(v) : v, true); };
    row.field->entered = [write](double v) { write(v, false); };
}

// The row writes straight into one double setter of the effect; a three-point slider maps
// first. Nothing once the effect is gone.
template <typename Effect, typename Owner>
void wireSetter(PaneRows::SliderRow& row, const std::weak_ptr<Effect>& effect, void (Owner::*setter)(double),
                const ThreePointScale* scale = nullptr) {
    // Owner is deduced apart from Effect because a pointer to an inherited setter has the base
    // class's type: &LayerEffect::setRadius is used with a GlowEffect, a SatinEffect and others.
    // The assertion turns a setter from an unrelated class into a clear compile error.
    static_assert(std::is_base_of_v<Owner, Effect>);
    wire(
        row,
        [effect, setter](double v, bool) {
            // The locked pointer keeps the effect alive until the setter returns, even if the
            // setter causes its other owners to let go.
            if (const auto e = effect.lock()) {
                (e.get()->*setter)(v);
            }
        },
        scale);
}

// The well and the chooser edit the same color, so both are refreshed together. Bit depth and
// color space belong to the page, not to the effect, which is why the panes that show a color need
// a page before they can update.
void showColor(ColorButton& button, ColorControl& control, const qic::PixelRGBA32& color, const CanvasPage& page,
               bool editable) {
    button.setBitDepth(page.bitDepth());
    button.setColorSpace(page.colorSpace());
    button.setColor(color);
    button.update();
    button.setEnabled(editable);
    control.setBitDepth(page.bitDepth());
    control.setColorSpace(page.colorSpace());
    control.setColor(color);
    control.setEnabled(editable);
}

void setChecked(QCheckBox& box, bool on, bool editable) {
    // The check boxes are wired to toggled, which also fires when code changes the state. Without
    // the blocker a refresh would write the shown value back into the effect as though the user
    // had clicked.
    const QSignalBlocker blocker(box);
    box.setChecked(on);
    box.setEnabled(editable);
}

// Puts several widgets side by side so they can go into a row as one. The layout makes them
// children of the new box, but the box itself has no parent yet: the caller must place it in a row
// or layout that takes ownership.
QWidget* hbox(std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        line->addWidget(w);
    }
    return box;
}

} // namespace

// The angle shown at the moment goes along with the dragged one, so the shared controller can
// judge the new angle against where the slider stood. Callers pass the value from before the
// write.
double snappedSliderAngle(double angle, double shownAngle) {
    return sharedSnappingController().snapAngle(angle, shownAngle);
}

// ---- EffectSettingsPane

EffectSettingsPane::EffectSettingsPane(QWidget* parent) : QWidget(parent), m_rows(this) {}

// When this body runs, the derived pane and its m_ui are already destroyed, while the child
// widgets still exist until the QWidget base destructor deletes them. What could still call into
// the pane has to be cut off here.
EffectSettingsPane::~EffectSettingsPane() {
    // The curve editors outlive this object by a moment (the widget base deletes them); they
    // must not reach the pane from there.
    // (The editor declares no meta-object, so it is told apart by its type, not by Qt's cast.)
    for (auto* child : findChildren<QWidget*>()) {
        // findChildren searches the whole tree by default, so editors nested inside row widgets
        // are found too.
        if (auto* control = dynamic_cast<CurvesControl*>(child)) {
            control->onCurvesDataChange = nullptr;
            control->onSelectionChange = nullptr;
        }
    }
    for (const auto& token : m_observations) {
        settingsPanesCenter().removeObserver(token);
    }
}

// Watches one effect, with its address as the sender. The refresh is queued rather than run inside
// the notification, so it happens after the setter that caused it has gone on. Several changes in
// a row queue several refreshes, and each reads the values current when it runs.
void EffectSettingsPane::observeProperties(const void* object) {
    QPointer<EffectSettingsPane> self(this);
    m_observations.push_back(settingsPanesCenter().addObserver(
        propertiesDidChangeNotification, object,
        [self](const fnd::Notification&) {
            dispatch::mainQueue()->async([self] {
                // The pane may be deleted between the notification and the queued block. QPointer
                // turns null then, so the test belongs inside the block; a test made before
                // queueing would prove nothing.
                if (self) {
                    self->updateControls();
                }
            });
        },
        this));
}

// The notification name follows from the widget's dynamic type: a ColorButton has its own, and
// whatever else is passed is treated as a ColorControl. The token is stored for the destructor, so
// a caller has nothing to release.
void EffectSettingsPane::observeColor(const QWidget* control, std::function<void(const qic::PixelRGBA32&)> take) {
    const std::string_view name = dynamic_cast<const ColorButton*>(control) ? ColorButton::colorDidChangeNotification
                                                                            : ColorControl::colorDidChangeNotification;
    m_observations.push_back(settingsPanesCenter().addObserver(
        name, control,
        [take = std::move(take)](const fnd::Notification& n) {
            // A notification without a readable color is dropped, so the effect keeps the color it
            // has.
            if (const auto color = colorFrom(n)) {
                take(*color);
            }
        },
        this));
}

// ---- Glow

GlowSettingsViewController::GlowSettingsViewController(const std::shared_ptr<GlowEffect>& glowEffect, QWidget* parent)
    : EffectSettingsPane(parent), m_glow(glowEffect) {
    using Type = GlowEffect::GlowType;
    // The effect must not be null, since it is read straight away. Its kind is taken once, here,
    // and decides which rows are visible and how the radius is labelled; updateControls does not
    // look at it again, so a pane suits the kind it was built for.
    const Type type = glowEffect->glowType();
    const bool shadow = glowEffect->isShadow();
    auto& r = rows();
    m_ui.noise = r.addSliderRow(effectText("Noise:"), 0, 1, 1000);
    m_ui.isUsingGlobalLightButton = new QCheckBox(effectText("Use Global Light"));
    // The range stops at 359.9 because 360 is the same direction as 0. Divided into 3599 steps it
    // gives 0.1 degree a step.
    m_ui.lightAngle = r.addSliderRow(effectText("Angle:"), 0, 359.9, 3599);
    // Under the angle, not beside it: the row would not fit the sidebar.
    QWidget* globalLightRow = r.addRow(QString(), {m_ui.isUsingGlobalLightButton});
    // The slider runs over positions from 0 to 1, not over distances. distanceScale turns a
    // position into the distance on the way in and back again in updateControls.
    m_ui.shadowDistance = r.addSliderRow(effectText("Distance:"), 0, 1, 100000);
    // Tag 0 is the plain color and tag 1 the gradient. The action handler below and updateControls
    // rely on the same two numbers.
    m_ui.selectedContentTypeControl = new SegmentedControl({{effectText("Color"), 0}, {effectText("Gradient"), 1}},
                                                           SegmentedControl::Mode::selectOne);
    m_ui.selectedContentTypeLabel = new QLabel;
    m_ui.contentTypeRow =
        r.addRow(effectText("Fill:"), {m_ui.selectedContentTypeControl, m_ui.selectedContentTypeLabel});
    m_ui.colorButton = new ColorButton;
    m_ui.colorControl = new ColorControl;
    m_ui.colorSettingsPanel = r.addRow(effectText("Color:"), {m_ui.colorButton});
    // The chooser under its well: beside it the row would not fit the sidebar.
    m_ui.colorControlRow = r.addRow(QString(), {m_ui.colorControl});
    m_ui.gradientEditor = new ColorGradientEditor;
    m_ui.gradientSettingsPanel = r.addRow(effectText("Gradient:"), {m_ui.gradientEditor});
    m_ui.selectedTechniqueButton = new TaggedPopup;
    m_ui.selectedTechniqueButton->addItem(effectText("Softer"), 0);
    m_ui.selectedTechniqueButton->addItem(effectText("Precise"), 1);
    m_ui.techniqueRow = r.addRow(effectText("Technique:"), {m_ui.selectedTechniqueButton});
    m_ui.selectedGlowSourceButton = new TaggedPopup;
    m_ui.selectedGlowSourceButton->addItem(effectText("Edge"), 0);
    m_ui.selectedGlowSourceButton->addItem(effectText("Center"), 1);
    m_ui.glowSourceRow = r.addRow(effectText("Source:"), {m_ui.selectedGlowSourceButton});
    m_ui.spread = r.addSliderRow(effectText("Spread:"), 0, 1, 1000);
    // Shadows and glows store this in the same radius; the label alone differs.
    m_ui.radius = r.addSliderRow(shadow ? effectText("Blur:") : effectText("Width:"), 0, 1, 100000);
    m_ui.radiusLabel = m_ui.radius.label;
    // The first callback writes through a weak pointer and does nothing once the effect is gone.
    // The second holds a bare this, which is sound because the base destructor clears the editor's
    // handlers before the widget is deleted.
    m_ui.effectShapeControl = makeContourControl(
        [weak = std::weak_ptr(glowEffect)](const CurvesData& contour) {
            if (const auto g = weak.lock()) {
                g->setEffectShape(contour);
            }
        },
        [this] { updateControls(); });
    r.addRow(effectText("Contour:"), {m_ui.effectShapeControl});
    m_ui.layerKnocksOutEffectButton = new QCheckBox(effectText("Layer Knocks Out Drop Shadow"));
    m_ui.layerKnocksOutEffectPanel = r.addRow(QString(), {m_ui.layerKnocksOutEffectButton});

    // Shadows carry an angle and a distance; glows a content type and a technique.
    m_ui.contentTypeRow->setVisible(!shadow);
    m_ui.techniqueRow->setVisible(!shadow);
    m_ui.lightAngle.row->setVisible(shadow);
    globalLightRow->setVisible(shadow);
    m_ui.shadowDistance.row->setVisible(shadow);
    m_ui.glowSourceRow->setVisible(type == Type::innerGlow);
    m_ui.layerKnocksOutEffectPanel->setVisible(type == Type::dropShadow);

    // Closures stored in the widgets capture this weak pointer rather than the shared one. A
    // strong reference would keep a removed effect alive for as long as its pane is open.
    const std::weak_ptr<GlowEffect> weak = m_glow;
    wireSetter(m_ui.noise, weak, &GlowEffect::setNoise);
    wireSetter(m_ui.spread, weak, &GlowEffect::setSpread);
    wireSetter(m_ui.radius, weak, &LayerEffect::setRadius, &radiusScale);
    wireSetter(m_ui.shadowDistance, weak, &GlowEffect::setShadowDistance, &distanceScale);
    // The angle cannot go through wireSetter: a drag has to snap first, and the target is either
    // the page's global light or the effect itself.
    wire(m_ui.lightAngle, [this](double v, bool fromSlider) { updateLightAngle(v, fromSlider); });
    connect(m_ui.isUsingGlobalLightButton, &QCheckBox::toggled, this, [weak](bool on) {
        if (const auto g = weak.lock()) {
            g->setUsingGlobalLight(on);
        }
    });
    // The selected tag may be absent, and then nothing is written. The color and gradient panels
    // are not switched here; that follows in updateControls once the effect reports the change.
    m_ui.selectedContentTypeControl->onAction = [this, weak] {
        const auto g = weak.lock();
        const auto tag = m_ui.selectedContentTypeControl->selectedTag();
        if (g && tag) {
            g->setContentType(*tag == 1 ? GlowEffect::ContentType::gradient : GlowEffect::ContentType::color);
        }
    };
    m_ui.selectedTechniqueButton->chosen = [weak](int tag) {
        if (const auto g = weak.lock()) {
            g->setTechnique(tag == 1 ? GlowEffect::Technique::precise : GlowEffect::Technique::soft);
        }
    };
    m_ui.selectedGlowSourceButton->chosen = [weak](int tag) {
        if (const auto g = weak.lock()) {
            g->setGlowSource(tag == 1 ? GlowEffect::GlowSource::center : GlowEffect::GlowSource::edge);
        }
    };
    connect(m_ui.layerKnocksOutEffectButton, &QCheckBox::toggled, this, [weak](bool on) {
        if (const auto g = weak.lock()) {
            g->setLayerKnocksOutEffect(on);
        }
    });
    m_ui.gradientEditor->setDelegate(this);
    // From here on a change of the effect queues a refresh. The constructor itself does not fill
    // the controls, so they hold no effect values until updateControls has run.
    observeProperties(glowEffect.get());
    // The well and the chooser share one writer, so a color picked in either lands in the same
    // property and the refresh then shows it in both.
    const auto take = [weak](const qic::PixelRGBA32& color) {
        if (const auto g = weak.lock()) {
            g->setColor(color);
        }
    };
    observeColor(m_ui.colorButton, take);
    observeColor(m_ui.colorControl, take);
}

// Writes to the page's global light when the effect uses it and its page is a Page, otherwise to
// the effect's own angle. With global light on, a drag therefore changes a value that belongs to
// the page, not just to this effect. Snapping compares with the angle from the same source that
// will be written.
void GlowSettingsViewController::updateLightAngle(double angle, bool fromSlider) {
    const auto g = m_glow.lock();
    if (!g) {
        return;
    }
    const auto page = std::dynamic_pointer_cast<Page>(g->page());
    const bool global = g->isUsingGlobalLight() && page;
    const double shown = global ? page->globalLightAngle() : g->lightAngle();
    const double v = fromSlider ? snappedSliderAngle(angle, shown) : angle;
    if (global) {
        page->setGlobalLightAngle(v);
    } else {
        g->setLightAngle(v);
    }
}

// The comparison also ends the round trip. An edit calls setGradient, the effect's notification
// queues updateControls, that hands the editor an equal gradient, and the resulting call here
// finds no difference and stops.
void GlowSettingsViewController::colorGradientEditorDidChange(ColorGradientEditor& editor) {
    // The editor also tells of the gradient this pane showed it: that is no edit.
    if (const auto g = m_glow.lock(); g && !(g->gradient() == editor.gradient())) {
        g->setGradient(editor.gradient());
    }
}

// Copies the effect into the widgets and leaves them as they are if the effect is gone or is on no
// page, since the color controls need the page's bit depth and color space.
void GlowSettingsViewController::updateControls() {
    const auto g = m_glow.lock();
    const auto page = g ? g->page() : nullptr;
    if (!g || !page) {
        return;
    }
    const bool e = isEditable();
    showRow(m_ui.noise, g->noise(), e);
    setChecked(*m_ui.isUsingGlobalLightButton, g->isUsingGlobalLight(), e);
    // The effective angle is shown rather than the stored one, so the row can follow the global
    // light while the effect uses it.
    showRow(m_ui.lightAngle, g->effectiveLightAngle(), e);
    showRow(m_ui.shadowDistance, g->shadowDistance(), e, &distanceScale);
    showRow(m_ui.spread, g->spread(), e);
    showRow(m_ui.radius, g->radius(), e, &radiusScale);
    // The content type decides which panels are visible, but the color and the gradient are both
    // loaded below in either case. Switching the type then reveals a panel that already holds the
    // current value.
    const bool gradient = g->contentType() == GlowEffect::ContentType::gradient;
    m_ui.selectedContentTypeControl->selectSegment(gradient ? 1 : 0);
    m_ui.colorSettingsPanel->setVisible(!gradient);
    m_ui.colorControlRow->setVisible(!gradient);
    m_ui.gradientSettingsPanel->setVisible(gradient);
    m_ui.selectedContentTypeControl->setEnabled(e);
    m_ui.selectedContentTypeLabel->setText(gradient ? effectText("Gradient") : effectText("Color"));
    showColor(*m_ui.colorButton, *m_ui.colorControl, g->color(), *page, e);
    m_ui.gradientEditor->setBitDepth(page->bitDepth());
    m_ui.gradientEditor->setColorSpace(page->colorSpace());
    m_ui.gradientEditor->setGradient(g->gradient());
    m_ui.gradientEditor->setEnabled(e);
    m_ui.selectedTechniqueButton->selectTag(g->technique() == GlowEffect::Technique::precise ? 1 : 0);
    m_ui.selectedTechniqueButton->setEnabled(e);
    m_ui.selectedGlowSourceButton->selectTag(g->glowSource() == GlowEffect::GlowSource::center ? 1 : 0);
    m_ui.selectedGlowSourceButton->setEnabled(e);
    setChecked(*m_ui.layerKnocksOutEffectButton, g->layerKnocksOutEffect(), e);
    showContour(*m_ui.effectShapeControl, g->effectShape(), e);
}

// ---- Satin

SatinSettingsViewController::SatinSettingsViewController(const std::shared_ptr<SatinEffect>& satinEffect,
                                                         QWidget* parent)
    : EffectSettingsPane(parent), m_satin(satinEffect) {
    // As with the glow pane, the rows are made first, the writers attached next and the observers
    // last, so no handler can meet a widget that has not been created.
    auto& r = rows();
    m_ui.angle = r.addSliderRow(effectText("Angle:"), 0, 359.9, 3599);
    m_ui.distance = r.addSliderRow(effectText("Distance:"), 0, 1, 100000);
    m_ui.radius = r.addSliderRow(effectText("Size:"), 0, 1, 100000);
    m_ui.colorButton = new ColorButton;
    m_ui.colorControl = new ColorControl;
    r.addRow(effectText("Color:"), {m_ui.colorButton});
    r.addRow(QString(), {m_ui.colorControl});
    m_ui.effectShapeControl = makeContourControl(
        [weak = std::weak_ptr(satinEffect)](const CurvesData& contour) {
            if (const auto s = weak.lock()) {
                s->setEffectShape(contour);
            }
        },
        [this] { updateControls(); });
    r.addRow(effectText("Contour:"), {m_ui.effectShapeControl});
    m_ui.invertButton = new QCheckBox(effectText("Invert"));
    r.addRow(QString(), {m_ui.invertButton});

    const std::weak_ptr<SatinEffect> weak = m_satin;
    // The angle takes its own path so that a drag can snap; distance and size go straight to their
    // setters through their scales.
    wire(m_ui.angle, [this](double v, bool fromSlider) { updateAngle(v, fromSlider); });
    wireSetter(m_ui.distance, weak, &SatinEffect::setDistance, &distanceScale);
    wireSetter(m_ui.radius, weak, &LayerEffect::setRadius, &radiusScale);
    connect(m_ui.invertButton, &QCheckBox::toggled, this, [weak](bool on) {
        if (const auto s = weak.lock()) {
            s->setInverted(on);
        }
    });
    observeProperties(satinEffect.get());
    const auto take = [weak](const qic::PixelRGBA32& color) {
        if (const auto s = weak.lock()) {
            s->setColor(color);
        }
    };
    observeColor(m_ui.colorButton, take);
    observeColor(m_ui.colorControl, take);
}

// Satin has no global light here, so the effect's own angle is both the reference for snapping and
// the value written. A typed angle is stored as entered.
void SatinSettingsViewController::updateAngle(double angle, bool fromSlider) {
    if (const auto s = m_satin.lock()) {
        s->setAngle(fromSlider ? snappedSliderAngle(angle, s->angle()) : angle);
    }
}

// Needs the page for the color controls and leaves the widgets untouched without one.
void SatinSettingsViewController::updateControls() {
    const auto s = m_satin.lock();
    const auto page = s ? s->page() : nullptr;
    if (!s || !page) {
        return;
    }
    const bool e = isEditable();
    showRow(m_ui.angle, s->angle(), e);
    showRow(m_ui.distance, s->distance(), e, &distanceScale);
    showRow(m_ui.radius, s->radius(), e, &radiusScale);
    showColor(*m_ui.colorButton, *m_ui.colorControl, s->color(), *page, e);
    showContour(*m_ui.effectShapeControl, s->effectShape(), e);
    setChecked(*m_ui.invertButton, s->isInverted(), e);
}

// ---- Stroke

StrokeSettingsViewController::StrokeSettingsViewController(const std::shared_ptr<StrokeEffect>& strokeNode,
                                                           QWidget* parent)
    : EffectSettingsPane(parent), m_stroke(strokeNode) {
    auto& r = rows();
    // The tags are the numeric values of StrokePosition: they are cast to the enum when chosen and
    // cast back to select the item. A change in the enum's values has to be matched here.
    m_ui.strokePositionMenuButton = new TaggedPopup;
    m_ui.strokePositionMenuButton->addItem(effectText("Outside"), 0);
    m_ui.strokePositionMenuButton->addItem(effectText("Center"), 1);
    m_ui.strokePositionMenuButton->addItem(effectText("Inside"), 2);
    r.addRow(effectText("Position:"), {m_ui.strokePositionMenuButton});
    m_ui.radius = r.addSliderRow(effectText("Size:"), 0, 1, 100000);
    // Its meaning is the inverse of knocking out: on shows the content under the stroke.
    m_ui.isKnockingOutContentButton = new QCheckBox(effectText("Show Layer Content"));
    r.addRow(QString(), {m_ui.isKnockingOutContentButton});

    const std::weak_ptr<StrokeEffect> weak = m_stroke;
    m_ui.strokePositionMenuButton->chosen = [weak](int tag) {
        const auto s = weak.lock();
        // The range test comes before the cast, so a tag outside 0 to 2 never becomes a
        // StrokePosition that does not exist.
        if (s && tag >= 0 && tag <= 2) {
            s->setStrokePosition(static_cast<StrokePosition>(tag));
        }
    };
    wireSetter(m_ui.radius, weak, &LayerEffect::setRadius, &radiusScale);
    connect(m_ui.isKnockingOutContentButton, &QCheckBox::toggled, this, [weak](bool on) {
        if (const auto s = weak.lock()) {
            // The box states the opposite of the stored flag, so the value is negated here and
            // again in updateControls. Ticking it stores false, and a stored false shows as
            // ticked. Both negations must stay or go together.
            s->setKnockingOutContent(!on);
        }
    });
    observeProperties(strokeNode.get());
    // This pane can fill itself at once, because its updateControls needs no page. The call must
    // come last, when the widgets it touches exist; inside this constructor it resolves to this
    // class's own version.
    updateControls();
}

// Nothing shown here depends on bit depth or color space, so unlike the other panes it asks for
// the effect alone.
void StrokeSettingsViewController::updateControls() {
    const auto s = m_stroke.lock();
    if (!s) {
        return;
    }
    const bool e = isEditable();
    setChecked(*m_ui.isKnockingOutContentButton, !s->isKnockingOutContent(), e);
    m_ui.strokePositionMenuButton->selectTag(static_cast<int>(s->strokePosition()));
    m_ui.strokePositionMenuButton->setEnabled(e);
    showRow(m_ui.radius, s->radius(), e, &radiusScale);
}

// ---- Bevel and emboss

EmbossSettingsViewController::EmbossSettingsViewController(const std::shared_ptr<EmbossEffect>& embossEffect,
                                                           QWidget* parent)
    : EffectSettingsPane(parent), m_emboss(embossEffect) {
    using Type = EmbossEffect::EmbossType;
    auto& r = rows();
    const std::weak_ptr<EmbossEffect> weak = m_emboss;
    // Wraps a step on the effect into a callback that locks the weak pointer first and does
    // nothing if the effect has gone. The inner lambda takes whatever arguments the control sends,
    // so the same helper serves popups (int), check boxes (bool), contours and colors. The
    // arguments are passed by value.
    const auto with = [weak](auto step) {
        return [weak, step](auto... args) {
            if (const auto b = weak.lock()) {
                step(*b, args...);
            }
        };
    };

    m_ui.typePopupButton = new TaggedPopup;
    // Tags 0 and 1 are the outer and inner bevel, against the order of the kinds.
    const std::array<std::pair<Type, int>, 5> types{{{Type::outerBevel, 0},
                                                     {Type::innerBevel, 1},
                                                     {Type::emboss, 2},
                                                     {Type::pillowEmboss, 3},
                                                     {Type::strokeEmboss, 4}}};
    // The table's order is the menu's order, and the titles come from the raw names of the kinds.
    // The tags are repeated in byTag below and in typeTag in updateControls, so all three places
    // have to agree.
    for (const auto& [type, tag] : types) {
        m_ui.typePopupButton->addItem(effectText(EmbossEffect::rawValue(type)), tag);
    }
    r.addRow(effectText("Style:"), {m_ui.typePopupButton});
    auto* warning = new QLabel(effectText("Stroke Emboss needs a Stroke effect on the layer."));
    warning->setWordWrap(true);
    m_ui.strokeEmbossWarningPanel = r.addRow(QString(), {warning});
    m_ui.techniquePopupButton = new TaggedPopup;
    for (const auto t :
         {EmbossEffect::Technique::smooth, EmbossEffect::Technique::chiselHard, EmbossEffect::Technique::chiselSoft}) {
        // Here the tag is the enum's own value, unlike the style popup. The handler below accepts
        // 0 to 2 and casts back, so the three techniques must keep those values.
        m_ui.techniquePopupButton->addItem(effectText(EmbossEffect::rawValue(t)), static_cast<int>(t));
    }
    r.addRow(effectText("Technique:"), {m_ui.techniquePopupButton});
    m_ui.isUsingGlobalLightButton = new QCheckBox(effectText("Use Global Light"));
    m_ui.lightAngle = r.addSliderRow(effectText("Angle:"), 0, 359.9, 3599);
    r.addRow(QString(), {m_ui.isUsingGlobalLightButton});
    m_ui.lightAltitude = r.addSliderRow(effectText("Altitude:"), 0, 90, 900);
    m_ui.isReversedPopupButton = new TaggedPopup;
    m_ui.isReversedPopupButton->addItem(effectText("Up"), 0);
    m_ui.isReversedPopupButton->addItem(effectText("Down"), 1);
    r.addRow(effectText("Direction:"), {m_ui.isReversedPopupButton});
    m_ui.radius = r.addSliderRow(effectText("Size:"), 0, 1, 100000);
    m_ui.depth = r.addSliderRow(effectText("Depth:"), 0, 1, 100000);
    // Soften is shown and stored as it is, from 0 to 16 in steps of 0.1, without the three-point
    // mapping that Size and Depth use.
    m_ui.blurRadius = r.addSliderRow(effectText("Soften:"), 0, 16, 160);
    m_ui.highlightBlendModePopupButton = new TaggedPopup;
    addBlendModeItems(*m_ui.highlightBlendModePopupButton, false);
    m_ui.highlightColorButton = new ColorButton;
    m_ui.highlightColorControl = new ColorControl;
    r.addRow(effectText("Highlight:"), {m_ui.highlightBlendModePopupButton, m_ui.highlightColorButton});
    r.addRow(QString(), {m_ui.highlightColorControl});
    m_ui.highlightOpacity = r.addSliderRow(effectText("Opacity:"), 0, 1, 1000);
    m_ui.shadowBlendModePopupButton = new TaggedPopup;
    addBlendModeItems(*m_ui.shadowBlendModePopupButton, false);
    m_ui.shadowColorButton = new ColorButton;
    m_ui.shadowColorControl = new ColorControl;
    r.addRow(effectText("Shadow:"), {m_ui.shadowBlendModePopupButton, m_ui.shadowColorButton});
    r.addRow(QString(), {m_ui.shadowColorControl});
    m_ui.shadowOpacity = r.addSliderRow(effectText("Opacity:"), 0, 1, 1000);
    m_ui.effectShapeControl = makeContourControl(
        with([](EmbossEffect& b, const CurvesData& c) { b.setEffectShape(c); }), [this] { updateControls(); });
    r.addRow(effectText("Contour:"), {m_ui.effectShapeControl});
    m_ui.glossShapeControl = makeContourControl(with([](EmbossEffect& b, const CurvesData& c) { b.setGlossShape(c); }),
                                                [this] { updateControls(); });
    r.addRow(effectText("Gloss Contour:"), {m_ui.glossShapeControl});
    m_ui.patternButton = new PatternButton;
    m_ui.patternLabel = new QLabel;
    r.addRow(effectText("Texture:"), {m_ui.patternButton, m_ui.patternLabel});
    m_ui.patternsCollectionView = new QListView;
    // The list starts out empty of patterns; m_picker takes it over further down.
    m_ui.patternsCollectionView->setMinimumHeight(110);
    r.addRow(QString(), {m_ui.patternsCollectionView});
    m_ui.patternDepth = r.addSliderRow(effectText("Texture Depth:"), 0, 1, 100000);
    m_ui.patternIsInvertedButton = new QCheckBox(effectText("Invert"));
    m_ui.alignWithLayerButton = new QCheckBox(effectText("Link with Layer"));
    r.addRow(QString(), {m_ui.patternIsInvertedButton, m_ui.alignWithLayerButton});
    // The slider holds the power of ten and the field the scale itself. The track from -3 to 3
    // covers scales from 0.001 to 1000, with 1 in the middle.
    m_ui.patternScale = r.addSliderRow(effectText("Scale:"), -3, 3, 600);
    m_ui.patternWidthTextField = new QLineEdit;
    m_ui.patternHeightTextField = new QLineEdit;
    // Width and height are results, worked out in updateControls from the pattern's size and its
    // transform, so they can be read but not typed.
    m_ui.patternWidthTextField->setReadOnly(true);
    m_ui.patternHeightTextField->setReadOnly(true);
    r.addRow(effectText("Size:"), {hbox({m_ui.patternWidthTextField, m_ui.patternHeightTextField})});
    m_ui.patternOriginXTextField = new NumberField;
    m_ui.patternOriginYTextField = new NumberField;
    r.addRow(effectText("Origin:"), {hbox({m_ui.patternOriginXTextField, m_ui.patternOriginYTextField})});
    m_ui.patternRotation = r.addSliderRow(effectText("Rotation:"), 0, 359.9, 3599);

    // ---- actions
    m_ui.typePopupButton->chosen = with([](EmbossEffect& b, int tag) {
        // Maps a tag back to its kind, the reverse of typeTag in updateControls. A cast would not
        // do, because the tags do not follow the order of the enum.
        static constexpr std::array<Type, 5> byTag{Type::outerBevel, Type::innerBevel, Type::emboss, Type::pillowEmboss,
                                                   Type::strokeEmboss};
        if (tag >= 0 && tag < 5) {
            b.setEmbossType(byTag[static_cast<std::size_t>(tag)]);
        }
    });
    m_ui.techniquePopupButton->chosen = with([](EmbossEffect& b, int tag) {
        if (tag >= 0 && tag <= 2) {
            b.setTechnique(static_cast<EmbossEffect::Technique>(tag));
        }
    });
    m_ui.isReversedPopupButton->chosen = with([](EmbossEffect& b, int tag) { b.setReversed(tag == 1); });
    // Passing this as the context makes Qt drop the connection when the pane is destroyed.
    connect(m_ui.isUsingGlobalLightButton, &QCheckBox::toggled, this,
            with([](EmbossEffect& b, bool on) { b.setUsingGlobalLight(on); }));
    wire(m_ui.lightAngle, [this](double v, bool fromSlider) { updateLightAngle(v, fromSlider); });
    wire(m_ui.lightAltitude, [this](double v, bool fromSlider) { updateLightAltitude(v, fromSlider); });
    wireSetter(m_ui.radius, weak, &LayerEffect::setRadius, &radiusScale);
    wireSetter(m_ui.depth, weak, &EmbossEffect::setDepth, &depthScale);
    wireSetter(m_ui.blurRadius, weak, &EmbossEffect::setBlurRadius);
    wireSetter(m_ui.highlightOpacity, weak, &EmbossEffect::setHighlightOpacity);
    wireSetter(m_ui.shadowOpacity, weak, &EmbossEffect::setShadowOpacity);
    wireSetter(m_ui.patternDepth, weak, &EmbossEffect::setBumpPatternDepth, &patternDepthScale);
    connect(m_ui.patternIsInvertedButton, &QCheckBox::toggled, this,
            with([](EmbossEffect& b, bool on) { b.setBumpPatternInverted(on); }));
    // The two halves are set by hand instead of through wire, since the mapping is a power of ten
    // and not a ThreePointScale. A slider at 2 gives a scale of 100, at -1 it gives 0.1; the
    // field's number is used unchanged.
    m_ui.patternScale.slider->moved = [this](double v) { updateBumpPatternScale(std::pow(10.0, v)); };
    m_ui.patternScale.field->entered = [this](double v) { updateBumpPatternScale(v); };
    // The slider flag is ignored: rotation does not snap, and dragged and typed angles both go
    // through the same rounding and wrapping.
    wire(m_ui.patternRotation, [this](double v, bool) { updateBumpPatternRotationAngle(v); });
    // Each origin field replaces its own coordinate and reads the other from the current
    // transform, so typing an X leaves Y alone.
    m_ui.patternOriginXTextField->entered = [this](double v) {
        changePatternTransform([v](PixelBufferTransformAffine& t) { t.setOffset({v, t.offset().dy}); });
    };
    m_ui.patternOriginYTextField->entered = [this](double v) {
        changePatternTransform([v](PixelBufferTransformAffine& t) { t.setOffset({t.offset().dx, v}); });
    };
    connect(m_ui.alignWithLayerButton, &QCheckBox::toggled, this, [this](bool on) {
        const auto b = m_emboss.lock();
        if (!b) {
            return;
        }
        try {
            // Changing the position reference can throw. The exception is caught here because it
            // must not pass out of a slot into Qt's signal code.
            b->bumpPatternGenerator()->changePositionReference(on ? FillGenerator::PositionReference::layer
                                                                  : FillGenerator::PositionReference::absolute);
        } catch (const std::exception& error) {
            // The host may supply presentError to show failures its own way; without it a plain
            // message box appears.
            if (presentError) {
                presentError(error);
            } else {
                QMessageBox::warning(this, QString(), QString::fromUtf8(error.what()));
            }
            // The box has already flipped when toggled fires. After a failure the refresh puts it
            // back to what the generator really uses, with signals blocked, so this handler does
            // not run again.
            updateControls();
        }
    });
    // The undo manager is looked up afresh on each call instead of being stored, since the effect
    // can leave its page or be destroyed. The result is null in both cases.
    const auto undoManager = [weak]() -> fnd::UndoManager* {
        const auto b = weak.lock();
        const auto page = b ? b->page() : nullptr;
        return page ? page->undoManager() : nullptr;
    };
    // The preview gets three callbacks: one reads the current mode, one writes a mode and one
    // finds the undo manager. The reader returns nullopt once the effect is gone, so a missing
    // effect cannot be mistaken for a real mode.
    m_highlightPreview = std::make_unique<BlendModePreview>(
        [weak]() -> std::optional<qic::BlendMode> {
            const auto b = weak.lock();
            return b ? std::optional(b->highlightBlendMode()) : std::nullopt;
        },
        with([](EmbossEffect& b, qic::BlendMode m) { b.setHighlightBlendMode(m); }), undoManager);
    attachBlendModePreview(*m_highlightPreview, *m_ui.highlightBlendModePopupButton);
    m_shadowPreview = std::make_unique<BlendModePreview>(
        [weak]() -> std::optional<qic::BlendMode> {
            const auto b = weak.lock();
            return b ? std::optional(b->shadowBlendMode()) : std::nullopt;
        },
        with([](EmbossEffect& b, qic::BlendMode m) { b.setShadowBlendMode(m); }), undoManager);
    attachBlendModePreview(*m_shadowPreview, *m_ui.shadowBlendModePopupButton);

    observeProperties(embossEffect.get());
    // Highlight and shadow each have a well and a chooser, and each widget needs its own
    // observation because the widget's address is the sender. Both widgets of a pair write the
    // same color.
    observeColor(m_ui.highlightColorButton,
                 with([](EmbossEffect& b, const qic::PixelRGBA32& c) { b.setHighlightColor(c); }));
    observeColor(m_ui.highlightColorControl,
                 with([](EmbossEffect& b, const qic::PixelRGBA32& c) { b.setHighlightColor(c); }));
    observeColor(m_ui.shadowColorButton, with([](EmbossEffect& b, const qic::PixelRGBA32& c) { b.setShadowColor(c); }));
    observeColor(m_ui.shadowColorControl,
                 with([](EmbossEffect& b, const qic::PixelRGBA32& c) { b.setShadowColor(c); }));
    m_picker.setCollectionView(m_ui.patternsCollectionView);
    // The picker works on the generator the effect has at this moment, whereas the handlers below
    // ask the effect for its generator again each time.
    m_picker.setTarget(embossEffect->bumpPatternGenerator());
    auto& notes = settingsPanesCenter();
    QPointer<EmbossSettingsViewController> self(this);
    // The button is the sender watched, so pattern buttons in other panes do not trigger this. The
    // token is not added to m_observations; this class's destructor removes the observation by
    // this instead.
    const auto patternFromButton = notes.addObserver(
        PatternButton::patternDidChangeNotification, static_cast<const void*>(m_ui.patternButton),
        [self](const fnd::Notification&) {
            if (!self) {
                return;
            }
            const auto b = self->m_emboss.lock();
            // An empty button is ignored, so it does not clear the effect's pattern.
            if (b && self->m_ui.patternButton->pattern()) {
                b->bumpPatternGenerator()->setPattern(self->m_ui.patternButton->pattern());
            }
        },
        this);
    const auto patternFromPicker = notes.addObserver(
        PatternPickerController::selectionDidChangeNotification, static_cast<const void*>(&m_picker),
        [self](const fnd::Notification&) {
            if (!self) {
                return;
            }
            const auto b = self->m_emboss.lock();
            // Clearing the list's selection yields no pattern and leaves the effect's texture in
            // place.
            if (auto pattern = self->m_picker.selectedPattern(); b && pattern) {
                b->bumpPatternGenerator()->setPattern(pattern);
            }
        },
        this);
    (void)patternFromButton;
    (void)patternFromPicker;
}

// The pattern handlers reach into m_ui and m_picker, which belong to this class and are destroyed
// before the base destructor runs. Their observations are therefore removed here, while those
// members still exist.
EmbossSettingsViewController::~EmbossSettingsViewController() { settingsPanesCenter().removeObserver(this); }

// Needs a Page even when the effect uses its own light, and writes nothing without one. The flag
// then picks both the angle used for snapping and the place written, so the two come from the same
// light.
void EmbossSettingsViewController::updateLightAngle(double angle, bool fromSlider) {
    const auto b = m_emboss.lock();
    const auto page = b ? std::dynamic_pointer_cast<Page>(b->page()) : nullptr;
    if (!b || !page) {
        return;
    }
    const bool global = b->isUsingGlobalLight();
    const double shown = global ? page->globalLightAngle() : b->lightAngle();
    const double v = fromSlider ? snappedSliderAngle(angle, shown) : angle;
    if (global) {
        page->setGlobalLightAngle(v);
    } else {
        b->setLightAngle(v);
    }
}

// Follows the same path as the light angle, and a dragged altitude goes through the same angle
// snapping. Typed values are passed on unchanged.
void EmbossSettingsViewController::updateLightAltitude(double altitude, bool fromSlider) {
    const auto b = m_emboss.lock();
    const auto page = b ? std::dynamic_pointer_cast<Page>(b->page()) : nullptr;
    if (!b || !page) {
        return;
    }
    const bool global = b->isUsingGlobalLight();
    const double shown = global ? page->globalLightAltitude() : b->lightAltitude();
    const double v = fromSlider ? snappedSliderAngle(altitude, shown) : altitude;
    if (global) {
        page->setGlobalLightAltitude(v);
    } else {
        b->setLightAltitude(v);
    }
}

// The generator's transform is copied, changed and set back as a whole, so a change goes through
// setPatternTransform and parts the callback does not touch keep their values. Scale, rotation and
// origin edits share this path.
void EmbossSettingsViewController::changePatternTransform(
    const std::function<void(PixelBufferTransformAffine&)>& change) {
    const auto b = m_emboss.lock();
    if (!b) {
        return;
    }
    auto& generator = *b->bumpPatternGenerator();
    PixelBufferTransformAffine t = generator.patternTransform();
    change(t);
    generator.setPatternTransform(t);
}

// Height and width are set in two steps, each starting from the transform the previous one left.
// From a scale of 1 by 1, a new scale of 2 passes through 1 by 2 and ends at 2 by 2. Both sides
// end up equal, whatever they were before.
void EmbossSettingsViewController::updateBumpPatternScale(double scale) {
    changePatternTransform([scale](PixelBufferTransformAffine& t) { t.setScale({t.scale().width, scale}); });
    changePatternTransform([scale](PixelBufferTransformAffine& t) { t.setScale({scale, t.scale().height}); });
}

// Stores the angle in tenths of a degree, from 0 up to but not including 360. Rounding must come
// before wrapping: 359.96 rounds to 360 and wraps to 0, while the other order would leave 360.
void EmbossSettingsViewController::updateBumpPatternRotationAngle(double degrees) {
    const double rounded = std::round(degrees * 10) / 10;
    double wrapped = std::fmod(rounded, 360.0);
    // fmod keeps the sign of its first argument, so -30 stays -30 and needs a full turn added to
    // become 330.
    if (wrapped < 0) {
        wrapped += 360;
    }
    changePatternTransform([wrapped](PixelBufferTransformAffine& t) { t.setRotationAngle(wrapped); });
}

// Any canvas page is enough for the color controls. The cast to Page further down may fail, and
// then the effect's own light values are shown instead of the global ones.
void EmbossSettingsViewController::updateControls() {
    const auto b = m_emboss.lock();
    const auto canvasPage = b ? b->page() : nullptr;
    if (!b || !canvasPage) {
        return;
    }
    using Type = EmbossEffect::EmbossType;
    const bool e = isEditable();
    const auto page = std::dynamic_pointer_cast<Page>(canvasPage);
    const auto typeTag = [](Type t) {
        switch (t) {
        case Type::outerBevel:
            return 0;
        case Type::innerBevel:
            return 1;
        case Type::emboss:
            return 2;
        case Type::pillowEmboss:
            return 3;
        case Type::strokeEmboss:
            return 4;
        }
        // Reached when the stored value is none of the named kinds; the popup then shows the inner
        // bevel. The switch has no default case, so a compiler can warn when a new kind is not
        // handled.
        return 1;
    };
    m_ui.typePopupButton->selectTag(typeTag(b->embossType()));
    m_ui.typePopupButton->setEnabled(e);
    // The warning appears when Stroke Emboss is chosen and the stroke radius is 0, because there
    // is then no stroke to emboss.
    m_ui.strokeEmbossWarningPanel->setVisible(b->embossType() == Type::strokeEmboss && b->strokeRadius() == 0);
    m_ui.techniquePopupButton->selectTag(static_cast<int>(b->technique()));
    m_ui.techniquePopupButton->setEnabled(e);
    setChecked(*m_ui.isUsingGlobalLightButton, b->isUsingGlobalLight(), e);
    // The check box above shows the effect's own flag, while this also requires a Page to read
    // from. Angle and altitude use the same test, so the two rows describe the same light.
    const bool global = b->isUsingGlobalLight() && page;
    showRow(m_ui.lightAngle, global ? page->globalLightAngle() : b->lightAngle(), e);
    showRow(m_ui.lightAltitude, global ? page->globalLightAltitude() : b->lightAltitude(), e);
    m_ui.isReversedPopupButton->selectTag(b->isReversed() ? 1 : 0);
    m_ui.isReversedPopupButton->setEnabled(e);
    showRow(m_ui.radius, b->radius(), e, &radiusScale);
    showRow(m_ui.depth, b->depth(), e, &depthScale);
    showRow(m_ui.blurRadius, b->blurRadius(), e);
    // The blend mode's raw value serves as the tag, so the popup's items have to be tagged the
    // same way.
    m_ui.highlightBlendModePopupButton->selectTag(static_cast<int>(qic::rawValue(b->highlightBlendMode())));
    m_ui.highlightBlendModePopupButton->setEnabled(e);
    m_ui.shadowBlendModePopupButton->selectTag(static_cast<int>(qic::rawValue(b->shadowBlendMode())));
    m_ui.shadowBlendModePopupButton->setEnabled(e);
    showRow(m_ui.highlightOpacity, b->highlightOpacity(), e);
    showRow(m_ui.shadowOpacity, b->shadowOpacity(), e);
    showColor(*m_ui.highlightColorButton, *m_ui.highlightColorControl, b->highlightColor(), *canvasPage, e);
    showColor(*m_ui.shadowColorButton, *m_ui.shadowColorControl, b->shadowColor(), *canvasPage, e);
    const auto& generator = *b->bumpPatternGenerator();
    const auto& pattern = generator.pattern();
    {
        // Loading the effect's pattern into the button is a refresh, not a choice, so the button's
        // Qt signals are held back for the length of this block.
        const QSignalBlocker blocker(m_ui.patternButton);
        m_ui.patternButton->setPattern(pattern);
    }
    m_ui.patternButton->setEnabled(e);
    m_picker.setEnabled(e);
    showRow(m_ui.patternDepth, b->bumpPatternDepth(), e, &patternDepthScale);
    setChecked(*m_ui.patternIsInvertedButton, b->isBumpPatternInverted(), e);
    m_ui.patternLabel->setText(pattern ? QString::fromStdString(pattern->localizedName()) : QString());
    const auto& t = generator.patternTransform();
    // The inverse of the slider's power of ten: a scale of 1 gives 0, 10 gives 1 and 0.01 gives
    // -2. The width stands for both sides here, as updateBumpPatternScale sets them equal.
    m_ui.patternScale.slider->setDoubleValue(std::log10(t.scale().width));
    m_ui.patternScale.field->setDoubleValue(t.scale().width);
    m_ui.patternScale.slider->setEnabled(e);
    m_ui.patternScale.field->setEnabled(e);
    if (pattern) {
        // The pattern's size is put through the transform to get the size it is drawn at. Rotation
        // can make a side negative, hence the absolute value, and fractions are rounded up: 65
        // pixels at a scale of 0.5 without rotation give 32.5, shown as 33.
        const cg::Size size = cg::apply(t.transform(), cg::Size{static_cast<double>(pattern->size().width),
                                                                static_cast<double>(pattern->size().height)});
        m_ui.patternWidthTextField->setText(QString::number(std::ceil(std::abs(size.width))));
        m_ui.patternHeightTextField->setText(QString::number(std::ceil(std::abs(size.height))));
    } else {
        // Without a pattern there is no size to show, and leaving the text would keep the numbers
        // of the previous pattern.
        m_ui.patternWidthTextField->clear();
        m_ui.patternHeightTextField->clear();
    }
    showRow(m_ui.patternRotation, t.rotationAngle(), e);
    m_ui.patternOriginXTextField->setDoubleValue(t.offset().dx);
    m_ui.patternOriginYTextField->setDoubleValue(t.offset().dy);
    m_ui.patternOriginXTextField->setEnabled(e);
    m_ui.patternOriginYTextField->setEnabled(e);
    // Shows the generator's actual reference, which is what brings the box back after a change
    // that threw.
    setChecked(*m_ui.alignWithLayerButton, generator.positionReference() == FillGenerator::PositionReference::layer, e);
    showContour(*m_ui.effectShapeControl, b->effectShape(), e);
    showContour(*m_ui.glossShapeControl, b->glossShape(), e);
}

} // namespace qik::ui
