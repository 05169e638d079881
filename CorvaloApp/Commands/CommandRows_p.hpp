// What the command families' files share: building rows and their titles.
#pragma once

#include "CorvaloApp/Commands/Command.hpp"
#include "CorvaloApp/Commands/CommandContext.hpp"
#include "CorvaloApp/Commands/CommandNames.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include <algorithm>
#include <cstddef>
#include <typeinfo>
#include <vector>

namespace corvalo::rows {

inline QString localized(const char* key, const char* comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

inline QString counted(const char* key, const char* comment, std::size_t count) {
    return QString::fromStdString(countedActionName(key, comment, static_cast<std::int64_t>(count)));
}

inline QString named(const char* key, const char* comment, const std::string& title) {
    return QString::fromStdString(titledActionName(key, comment, title));
}

// The check state of the candidates that have the property.
template <typename T, typename Predicate>
CheckState countStateOf(const std::vector<T>& candidates, Predicate&& has) {
    return countState(static_cast<std::size_t>(std::ranges::count_if(candidates, has)), candidates.size());
}

// The window has a document, its container and a shown page.
inline bool showsPage(const WindowState& state) { return state.hasDocument && state.container && state.page; }

using Answer = std::function<CommandAnswer(const WindowState&, const CommandItem&)>;
using Run = std::function<bool(CommandContext&, const WindowState&, const CommandItem&)>;
using PlainRun = std::function<void(CommandContext&, const WindowState&)>;

// The rule of a command on the most selected item's canvas (its pixels or its mask): one row
// selected, a canvas that takes a filter preview and is not empty (an empty mask may be
// wanted where the command says so), of pixels where the command needs them; a dialog
// command waits for a modal group to settle.
struct CanvasCommandRule {
    bool imageCanvasOnly = false;
    bool dialogCommand = true;
    bool acceptsEmptyMask = false;
};
[[nodiscard]] bool canvasCommandEnabled(const WindowState& state, const CanvasCommandRule& rule);

// The fill canvas of a fill layer: exactly a fill canvas, not one built on it.
inline std::shared_ptr<qik::Canvas> fillCanvasOf(const std::shared_ptr<qik::ImageLayer>& layer) {
    const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(layer);
    const auto& canvas = content ? content->contentCanvas() : nullptr;
    return canvas && typeid(*canvas) == typeid(qik::FillCanvas) ? canvas : nullptr;
}

// A row of the document's page: disabled until the window shows a page, and a run without
// one is the internal inconsistency.
inline Command pageRow(std::string_view id, std::string_view key, std::string_view comment, Answer answer, Run run) {
    Command row;
    row.id = id;
    row.titleKey = key;
    row.titleComment = comment;
    row.enabled = [answer = std::move(answer)](const WindowState& state, const CommandItem& item) {
        return showsPage(state) ? answer(state, item) : CommandAnswer{};
    };
    row.perform = [run = std::move(run)](CommandContext& context, const WindowState& state, const CommandItem& item) {
        if (!state.page) {
            context.presentError(context.internalInconsistencyError());
            return true;
        }
        return run(context, state, item);
    };
    return row;
}

// The same with a run that needs nothing of the item and always runs.
inline Command pageRow(std::string_view id, std::string_view key, std::string_view comment, Answer answer,
                       PlainRun run) {
    return pageRow(id, key, comment, std::move(answer),
                   Run([run = std::move(run)](CommandContext& context, const WindowState& state, const CommandItem&) {
                       run(context, state);
                       return true;
                   }));
}

// An answer that reads only the state.
template <typename F>
Answer plain(F&& answer) {
    return [answer = std::forward<F>(answer)](const WindowState& state, const CommandItem&) { return answer(state); };
}

// An answer that is only an enablement.
template <typename F>
Answer when(F&& predicate) {
    return [predicate = std::forward<F>(predicate)](const WindowState& state, const CommandItem&) {
        return enabledIf(predicate(state));
    };
}

} // namespace corvalo::rows
