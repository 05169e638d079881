#include "CorvaloApp/Window/WindowToolGroups.hpp"

#include "CorvaloApp/Actions/MainMenu.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace corvalo {

namespace {

// "RegularBrushTool" as "Regular Brush Tool": for a kind without a title.
std::string spacedClassName(std::string_view name) {
    std::string spaced;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A space goes in only where a capital follows a lowercase letter, so a run of capitals
        // stays together: "ABCTool" comes out unchanged. The casts are needed because the
        // character tests are undefined for negative char values.
        if (i > 0 && std::isupper(static_cast<unsigned char>(name[i])) &&
            std::islower(static_cast<unsigned char>(name[i - 1]))) {
            spaced += ' ';
        }
        spaced += name[i];
    }
    return spaced;
}

// The window's groups by their class names, in the order of ToolGroupKind.
constexpr std::array<std::string_view, toolGroupCount> windowGroupNames = {
    "InfoToolGroup",   "MaskingToolGroup", "LassoToolGroup",  "FillSelectToolGroup",
    "BrushToolGroup",  "EraseToolGroup",   "FillToolGroup",   "TransformToolGroup",
    "AdjustToolGroup", "RetouchToolGroup", "RepairToolGroup", "DistortToolGroup",
};

// Finds the group's own row by class name, then gathers its tools from the families. The first
// family with a matching row decides the action, the maker and the paint flag; a later row of the
// same name is not looked at.
ToolGroupDescription describe(ToolGroupKind kind) {
    const auto name = windowGroupNames[static_cast<std::size_t>(kind)];
    for (const auto& family : windowToolFamilies()) {
        for (const auto& group : family.groups) {
            if (group.name != name) {
                continue;
            }
            ToolGroupDescription description{kind, group.name, group.action, {}, group.paintsWithPrimaryColor};
            description.make = group.make;
            // A group's tools may come from more than one family.
            for (const auto& tools : windowToolFamilies()) {
                std::ranges::copy(qik::toolKindsOfGroup(tools.tools, name), std::back_inserter(description.kinds));
            }
            // The tools arrive family by family, so they are put in order by the rows' order
            // value. The sort is stable: rows with equal values keep the sequence of their
            // families. The names are copied afterwards, so that tools and kinds match index by
            // index.
            std::ranges::stable_sort(description.kinds, {}, &qik::ToolKind::order);
            for (const auto* tool : description.kinds) {
                description.tools.push_back(tool->name);
            }
            return description;
        }
    }
    QTK_FATAL("WindowToolGroups: no family has the group " + std::string(name));
}

} // namespace

const std::array<ToolGroupDescription, toolGroupCount>& toolGroupDescriptions() {
    // Built on the first call and unchanged after that. The descriptions hold views and pointers
    // into the family rows, not copies, so those rows must live as long as the program uses this
    // table.
    static const auto descriptions = [] {
        std::array<ToolGroupDescription, toolGroupCount> all;
        for (int i = 0; i < toolGroupCount; ++i) {
            // The entry's index is the numeric value of its kind, which is what lets
            // toolGroupDescription(kind) index directly. A new kind needs its name at the same
            // position in windowGroupNames and a higher toolGroupCount.
            all[static_cast<std::size_t>(i)] = describe(static_cast<ToolGroupKind>(i));
        }
        return all;
    }();
    return descriptions;
}

const ToolGroupDescription& toolGroupDescription(ToolGroupKind kind) {
    return toolGroupDescriptions()[static_cast<std::size_t>(kind)];
}

const ToolGroupDescription* toolGroupDescription(std::string_view name) {
    const auto& all = toolGroupDescriptions();
    const auto it = std::ranges::find(all, name, &ToolGroupDescription::name);
    return it == all.end() ? nullptr : &*it;
}

std::shared_ptr<qik::ToolGroup>
makeWindowToolGroup(ToolGroupKind kind, const std::shared_ptr<qik::ImageKitDocumentController>& controller) {
    const auto& description = toolGroupDescription(kind);
    if (description.make) {
        // A built group may still hold rows that are not: this window's stand-ins fill them.
        static const bool standInsInstalled = [] {
            qik::setStandInToolMaker([](const qik::ToolKind& row, bool paints,
                                        const std::shared_ptr<qik::ImageKitDocumentController>& owner) {
                auto tool = qik::Tool::make<NamedTool>(owner, row, paints);
                // An icon is set by name only when the row names one that differs from the tool's
                // class name; otherwise the tool is left with the icon it has.
                if (row.icon != row.name) {
                    tool->setIcon(qik::Tool::iconNamed(row.icon));
                }
                return std::shared_ptr<qik::Tool>(std::move(tool));
            });
            return true;
        }();
        (void)standInsInstalled;
        return description.make(controller);
    }
    return std::make_shared<NamedToolGroup>(controller, description);
}

const std::map<std::string_view, ToolAction, std::less<>>& toolActions() {
    static const auto actions = [] {
        std::map<std::string_view, ToolAction, std::less<>> all;
        for (const auto& description : toolGroupDescriptions()) {
            for (const auto* kind : description.kinds) {
                if (!kind->action.empty()) {
                    // emplace keeps the entry already there, so if two rows carry the same action,
                    // the one met first in group and tool order is used.
                    all.emplace(kind->action, ToolAction{description.kind, kind->name});
                }
            }
        }
        return all;
    }();
    return actions;
}

bool ToolKey::contains(std::string_view tool) const { return std::ranges::find(tools, tool) != tools.end(); }

// Steps through the key's tools in a circle: with A, B and C, A gives B, C gives A, and a name not
// in the list gives A. The list must not be empty, since front is called on it; the entries
// toolKey builds hold at least one name.
std::string_view ToolKey::toolAfter(std::string_view selected) const {
    const auto it = std::ranges::find(tools, selected);
    if (it == tools.end() || std::next(it) == tools.end()) {
        return tools.front();
    }
    return *std::next(it);
}

const ToolKey* toolKey(char key) {
    static const auto keys = [] {
        std::map<char, ToolKey> all;
        // A key whose tools are partly built chooses only the built ones: a stand-in that does
        // nothing is no tool to land on.
        std::map<char, bool> anyBuilt;
        for (const auto& description : toolGroupDescriptions()) {
            for (const auto* kind : description.kinds) {
                if (kind->key != 0 && kind->make) {
                    anyBuilt[kind->key] = true;
                }
            }
        }
        for (const auto& description : toolGroupDescriptions()) {
            for (const auto* kind : description.kinds) {
                if (kind->key == 0 || (anyBuilt[kind->key] && !kind->make)) {
                    continue;
                }
                // The first row met for a key fixes the entry's group; later rows only add their
                // names. Tools sharing a key must therefore belong to one group. A single row that
                // asks for it is enough to set reachesGroup.
                auto& entry = all.try_emplace(kind->key, ToolKey{description.kind, {}}).first->second;
                entry.tools.push_back(kind->name);
                entry.reachesGroup = entry.reachesGroup || kind->keyReachesGroup;
            }
        }
        return all;
    }();
    const auto it = keys.find(key);
    return it == keys.end() ? nullptr : &it->second;
}

char toolKeyOf(std::string_view toolName) {
    for (char key = 'a'; key <= 'z'; ++key) {
        if (const ToolKey* chosen = toolKey(key); chosen && chosen->contains(toolName)) {
            return key;
        }
    }
    return 0;
}

QString toolKeyShown(std::string_view toolName) {
    const char key = toolKeyOf(toolName);
    return key == 0 ? QString() : QString(QChar(key)).toUpper();
}

QString toolKeysShown(ToolGroupKind kind) {
    QStringList keys;
    for (const auto* tool : toolGroupDescription(kind).kinds) {
        // Tools that share a key list it once: tools on b, b and c give "B, C".
        if (const QString key = toolKeyShown(tool->name); !key.isEmpty() && !keys.contains(key)) {
            keys << key;
        }
    }
    return keys.join(QStringLiteral(", "));
}

QString toolTipWithKey(const qik::Tool& tool) {
    const QString name = QString::fromStdString(tool.localizedName());
    const QString key = toolKeyShown(tool.name());
    // Both values are filled in by one call, so a "%2" inside a localised name is not taken for
    // the placeholder of the key.
    return key.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, key);
}

void showToolKeys(const MainMenu& menu) {
    for (const auto& description : toolGroupDescriptions()) {
        const QString keys = toolKeysShown(description.kind);
        QAction* item = menu.action(description.action);
        if (item && !keys.isEmpty()) {
            // Text after a tab is drawn where a shortcut goes; it registers none.
            item->setText(item->text() + QLatin1Char('\t') + keys);
        }
    }
}

QIcon toolbarToolIcon(const qik::Tool& tool, bool darkAppearance) {
    if (!tool.icon()) {
        return {};
    }
    // The framework's toolbar picture frames the icon in 32 points; the toolbar shows 24.
    constexpr double scale = 2;
    const QImage framed = qik::ui::toolbarIcon(tool.icon(), darkAppearance, scale);
    // The 24 point picture sits in the middle of the 32 point frame, (32 - 24) / 2 = 4 points from
    // each edge. At scale 2 the cut starts at pixel 8, 8 and is 48 pixels square; the device pixel
    // ratio then makes those 48 pixels count as 24 points.
    QImage picture = framed.copy(QRect(QPoint(4, 4) * scale, QSize(24, 24) * scale));
    picture.setDevicePixelRatio(scale);
    return QIcon(QPixmap::fromImage(picture));
}

NamedTool::NamedTool(const std::shared_ptr<qik::ImageKitDocumentController>& controller, const qik::ToolKind& kind,
                     bool supportsPrimaryColor)
    : qik::Tool(controller), m_name(kind.name), m_supportsPrimaryColor(supportsPrimaryColor) {
    const std::string shown =
        kind.title.empty() ? spacedClassName(kind.name) : fnd::localizedString(std::string(kind.title), "Tool name");
    setLocalizedName(shown);
    setToolTip(shown);
    if (m_supportsPrimaryColor) {
        setPrimaryColor(qic::PixelRGBA32{0, 0, 0, 1});
    }
}

NamedToolGroup::NamedToolGroup(const std::shared_ptr<qik::ImageKitDocumentController>& controller,
                               const ToolGroupDescription& description)
    : qik::ToolGroup(controller), m_name(description.name) {
    for (const auto* kind : description.kinds) {
        // A group not built yet may hold tools that are: those are the real ones.
        if (kind->make) {
            appendTool(qik::makeTool(*kind, controller));
            continue;
        }
        auto tool = qik::Tool::make<NamedTool>(controller, *kind, description.paintsWithPrimaryColor);
        if (kind->icon != kind->name) {
            tool->setIcon(qik::Tool::iconNamed(kind->icon));
        }
        appendTool(std::move(tool));
    }
}

namespace {

// Shares ownership of its tool, so a palette entry stays usable even if the group lets go of the
// tool meanwhile.
class PaletteToolAdapter final : public PaletteTool {
public:
    explicit PaletteToolAdapter(std::shared_ptr<qik::Tool> tool) : m_tool(std::move(tool)) {}
    [[nodiscard]] std::string name() const override { return std::string(m_tool->name()); }
    [[nodiscard]] std::string localizedName() const override { return m_tool->localizedName(); }
    [[nodiscard]] std::optional<QImage> icon() const override {
        if (!m_tool->icon()) {
            return std::nullopt;
        }
        return qik::ui::toQImage(*m_tool->icon());
    }

private:
    std::shared_ptr<qik::Tool> m_tool;
};

} // namespace

std::vector<std::shared_ptr<PaletteTool>> PaletteToolGroupAdapter::tools() const {
    // The adapters are made anew on each call, so entries from an earlier call are different
    // objects and should be compared by name, not by pointer.
    m_tools.clear();
    for (const auto& tool : m_group.tools()) {
        m_tools.push_back(std::make_shared<PaletteToolAdapter>(tool));
    }
    return m_tools;
}

std::int64_t PaletteToolGroupAdapter::selectedToolIndex() const {
    return static_cast<std::int64_t>(m_group.selectedToolIndex());
}

} // namespace corvalo
