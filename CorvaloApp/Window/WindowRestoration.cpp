/*
 * A window's view state is turned into one variant map, stored in the settings under a key for its
 * file, and applied again later. Changes call invalidateRestorableState, which starts a timer;
 * when it fires, saveRestorableState encodes and writes the map. restoreSavedState reads the map
 * back and hands it to restoreState. The key strings and value types written by the encoder must
 * match those tested on restoring, because an entry that is missing or of another type is skipped
 * without an error.
 */
#include "CorvaloApp/Window/WindowRestoration.hpp"

#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/Window/SplitViewPanels.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "CorvaloApp/Window/WindowToolGroups.hpp"
#include "CorvaloApp/Window/WindowToolbar.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include <QSettings>
#include <QStringList>

namespace corvalo {

WindowRestoration::WindowRestoration(WindowRestorationHost& host, DocumentWindowOwner& owner, const Parts& parts)
    : m_host(host), m_owner(owner), m_parts(parts) {
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelay);
    // The timer is a member and also the connection's context, so the connection ends with it and
    // the captured this is not used after the object is gone.
    QObject::connect(&m_saveTimer, &QTimer::timeout, &m_saveTimer, [this] { saveRestorableState(); });
}

namespace {

// A setting is taken as a bool or else as a string. Another alternative in the variant would make
// std::get throw, so a new kind needs a branch here and in viewSettingsFrom.
QVariantMap toVariant(const LayerPanelHost::ViewSettings& settings) {
    QVariantMap map;
    for (const auto& [key, value] : settings) {
        if (std::holds_alternative<bool>(value)) {
            map.insert(QString::fromStdString(key), std::get<bool>(value));
        } else {
            map.insert(QString::fromStdString(key), QString::fromStdString(std::get<std::string>(value)));
        }
    }
    return map;
}

// A value that is not a map gives no settings at all, while inside a map only the entries that are
// neither bool nor string are left out.
std::optional<LayerPanelHost::ViewSettings> viewSettingsFrom(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    LayerPanelHost::ViewSettings settings;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().typeId() == QMetaType::Bool) {
            settings.emplace(it.key().toStdString(), it.value().toBool());
        } else if (it.value().typeId() == QMetaType::QString) {
            settings.emplace(it.key().toStdString(), it.value().toString().toStdString());
        }
    }
    return settings;
}

// Declared ahead because encodeRestorableState needs it for the tool settings; the argument type
// picks between the two overloads.
QVariant toVariant(const fnd::plist::Value& value);

} // namespace

QVariantMap WindowRestoration::encodeRestorableState() {
    QVariantMap state;
    WindowSelection& selection = m_parts.selection;
    // With no page selected the key is left out, and restoring then leaves the selection alone.
    if (const auto page = selection.selectedPage()) {
        state.insert("selectedPage", QString::fromStdString(page->identifier()));
    }
    QVariantMap focus;
    for (const auto& [page, item] : selection.focusedItemOnPageIdentifier()) {
        focus.insert(QString::fromStdString(page), QString::fromStdString(item));
    }
    state.insert("focusedItemOnPageIdentifier", focus);
    QVariantMap selected;
    for (const auto& [page, items] : m_parts.layerTable.selectedItemsIdentifiers()) {
        QStringList list;
        for (const auto& item : items) {
            list.append(QString::fromStdString(item));
        }
        selected.insert(QString::fromStdString(page), list);
    }
    state.insert("layerTableController.selectedItemsIdentifiers", selected);
    QVariantMap settings;
    for (const auto& [item, itemSettings] : selection.itemViewSettingsMap()) {
        settings.insert(QString::fromStdString(item), toVariant(itemSettings));
    }
    state.insert("itemViewSettings", settings);
    const auto& stack = m_host.activeToolStack();
    if (!stack.empty()) {
        // The group name comes from the bottom of the stack, the tool and its settings from the
        // top. With a single group on the stack both are the same one.
        state.insert("currentToolGroupName", QString::fromUtf8(stack.front()->name().data(),
                                                               static_cast<qsizetype>(stack.front()->name().size())));
        const auto toolName = stack.back()->selectedToolName();
        state.insert("currentToolName", QString::fromUtf8(toolName.data(), static_cast<qsizetype>(toolName.size())));
        QVariantMap toolSettings;
        for (const auto& [key, value] : stack.back()->selectedTool().currentToolSettings()) {
            toolSettings.insert(QString::fromStdString(key), toVariant(value));
        }
        state.insert("currentToolSettings", toolSettings);
    }
    state.insert("Show View Options", m_parts.panels.isShowingViewOptionsBar());
    if (const auto* well = m_parts.toolbar.primaryColorButton()) {
        // An empty chooser state is not written, so restoring does not touch the colour button.
        if (const QVariantMap chooser = well->colorControlState(); !chooser.isEmpty()) {
            state.insert(QString::fromUtf8(primaryColorControlStateKey.data()), chooser);
        }
    }
    // The sidebar's keys go in without a prefix and insert replaces an equal key, so they must
    // differ from the keys set above.
    const QVariantMap sidebar = m_parts.sidebar.encodeRestorableState();
    for (auto it = sidebar.begin(); it != sidebar.end(); ++it) {
        state.insert(it.key(), it.value());
    }
    const QVariantMap canvas = m_parts.canvas.encodeRestorableState();
    for (auto it = canvas.begin(); it != canvas.end(); ++it) {
        // The prefix keeps the canvas's keys apart from the others; restoreState finds them by it
        // and takes it off again.
        state.insert("imageView." + it.key(), it.value());
    }
    return state;
}

// The order counts: view settings and focused items are set before the page is selected, so the
// selection's handling already finds them. Each part stands alone, and one bad entry does not stop
// the next.
void WindowRestoration::restoreState(const QVariantMap& state) {
    WindowSelection& selection = m_parts.selection;
    // A missing key gives an invalid variant, which fails the type test just as a wrong type does,
    // so the present settings stay.
    if (const auto value = state.value("itemViewSettings"); value.typeId() == QMetaType::QVariantMap) {
        std::map<std::string, LayerPanelHost::ViewSettings, std::less<>> settings;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (auto entry = viewSettingsFrom(it.value())) {
                settings.emplace(it.key().toStdString(), std::move(*entry));
            }
        }
        selection.setItemViewSettingsMap(std::move(settings));
    }
    if (const auto value = state.value("focusedItemOnPageIdentifier"); value.typeId() == QMetaType::QVariantMap) {
        std::map<std::string, std::string> entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it.value().typeId() == QMetaType::QString) {
                entries.emplace(it.key().toStdString(), it.value().toString().toStdString());
            }
        }
        selection.setFocusedItemOnPageIdentifier(std::move(entries));
    }
    if (const auto value = state.value("selectedPage"); value.typeId() == QMetaType::QString) {
        const std::string identifier = value.toString().toStdString();
        std::shared_ptr<qik::Page> found;
        if (const auto container = selection.pageContainer()) {
            // The loop ends at the first page whose identifier matches. Without a match, or
            // without a container, the selection is kept and a line is logged.
            for (std::int64_t i = 0; i < container->count() && !found; ++i) {
                if ((*container)[i]->identifier() == identifier) {
                    found = (*container)[i];
                }
            }
        }
        if (found) {
            // Set to none first, so that the selection's handling runs for the same page too.
            selection.setSelectedPage(nullptr);
            selection.setSelectedPage(found);
        } else {
            windowLog.log("Corrupt encoded state. Selected page not part of this document.");
        }
    }
    restoreToolState(state);
    if (const auto value = state.value("Show View Options"); value.typeId() == QMetaType::Bool) {
        if (value.toBool()) {
            m_parts.panels.showViewOptionsBar(false);
        } else {
            m_parts.panels.hideViewOptionsBar(false);
        }
    }
    if (const auto value = state.value(QString::fromUtf8(primaryColorControlStateKey.data()));
        value.typeId() == QMetaType::QVariantMap) {
        if (auto* well = m_parts.toolbar.primaryColorButton()) {
            well->restoreColorControlState(value.toMap());
        }
    }
    // The sidebar gets the whole map, because its keys were stored without a prefix; the canvas
    // below gets only its own.
    m_parts.sidebar.restoreState(state);
    QVariantMap canvas;
    for (auto it = state.begin(); it != state.end(); ++it) {
        if (it.key().startsWith("imageView.")) {
            // Ten is the length of "imageView.", so a key "imageView.scale" reaches the canvas as
            // "scale".
            canvas.insert(it.key().mid(10), it.value());
        }
    }
    m_parts.canvas.restoreState(canvas);
}

// Group, tool and settings are restored in that order, since each depends on the one before: the
// stack is read after the group is selected, and the settings go to the tool selected by then. An
// unknown group name ends it all, even if the tool name is good.
void WindowRestoration::restoreToolState(const QVariantMap& state) {
    if (const auto group = state.value("currentToolGroupName"); group.typeId() == QMetaType::QString) {
        if (toolGroupDescription(group.toString().toStdString())) {
            m_host.selectToolGroup(group.toString().toStdString());
            const auto tool = state.value("currentToolName");
            const auto& stack = m_host.activeToolStack();
            if (tool.typeId() == QMetaType::QString && !stack.empty()) {
                stack.back()->selectToolByName(tool.toString().toStdString());
                if (const auto settings = state.value("currentToolSettings");
                    settings.typeId() == QMetaType::QVariantMap) {
                    fnd::plist::Dictionary dictionary;
                    const QVariantMap map = settings.toMap();
                    for (auto it = map.begin(); it != map.end(); ++it) {
                        const QVariant& v = it.value();
                        if (v.typeId() == QMetaType::Bool) {
                            dictionary.set(it.key().toStdString(), v.toBool());
                        } else if (v.typeId() == QMetaType::Double) {
                            // The exact stored type decides the kind, so 2.0 stays a double and is
                            // not turned into an integer.
                            dictionary.set(it.key().toStdString(), v.toDouble());
                        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                            // The encoder writes LongLong, but Int is taken too; both end as a
                            // 64-bit integer. Values of other types are left out of the preset.
                            dictionary.set(it.key().toStdString(), static_cast<std::int64_t>(v.toLongLong()));
                        } else if (v.typeId() == QMetaType::QString) {
                            dictionary.set(it.key().toStdString(), v.toString().toStdString());
                        }
                    }
                    stack.back()->selectedTool().applyPreset(dictionary);
                }
            }
        }
    }
}

namespace {

QVariant toVariant(const fnd::plist::Value& value) {
    if (const auto* b = value.getIf<bool>()) {
        return *b;
    }
    if (const auto* i = value.getIf<std::int64_t>()) {
        // The cast fixes the variant's type as LongLong, which restoreToolState tests for, also
        // where the 64-bit integer is a different built-in type.
        return QVariant::fromValue(static_cast<qlonglong>(*i));
    }
    if (const auto* r = value.getIf<double>()) {
        return *r;
    }
    if (const auto* s = value.getIf<std::string>()) {
        return QString::fromStdString(*s);
    }
    // Values of other kinds become an invalid variant, which restoreToolState skips.
    return {};
}

} // namespace

QString WindowRestoration::restorationKey() const {
    const QString identifier = m_owner.restorationIdentifier();
    // One key per file; a path's separators would make groups of the settings file.
    return identifier.isEmpty() ? QString()
                                : QStringLiteral("Window State/") +
                                      QString::fromLatin1(identifier.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

void WindowRestoration::restoreSavedState() {
    const QString key = restorationKey();
    if (key.isEmpty()) {
        return;
    }
    // A key not yet stored reads as an empty map, and the window keeps its present state.
    const QVariantMap state = QSettings().value(key).toMap();
    if (!state.isEmpty()) {
        restoreState(state);
    }
}

void WindowRestoration::invalidateRestorableState() {
    if (!restorationKey().isEmpty()) {
        // Starting a running timer begins its delay again, so a burst of changes leads to one
        // save, saveDelay after the last of them.
        m_saveTimer.start();
    }
}

void WindowRestoration::saveRestorableState() {
    // Stopping the timer first means that a direct call also takes care of the pending save, and
    // no second write follows.
    m_saveTimer.stop();
    const QString key = restorationKey();
    // A window not yet loaded writes nothing, so the state stored earlier is not overwritten by an
    // incomplete one.
    if (key.isEmpty() || !m_host.isWindowLoaded()) {
        return;
    }
    QSettings().setValue(key, encodeRestorableState());
}

} // namespace corvalo
