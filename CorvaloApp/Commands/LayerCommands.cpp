// The Layer family: opacity, blend mode, colour label, visibility, clipping, settings,
// locks, new layers from the selection, duplicate and delete, effects, rasterizing,
// merging and converting to a colour lookup. Each reads the targets of the state: the
// selected layers (with those inside selected groups, or only the topmost), or the
// clicked rows of the layer panel.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "CorvaloApp/Commands/MaskCommands.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Effects/EmbossEffect.hpp"
#include "QuorvinImageKit/Effects/FillOverlayEffect.hpp"
#include "QuorvinImageKit/Effects/GlowEffect.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Effects/SatinEffect.hpp"
#include "QuorvinImageKit/Effects/StrokeEffect.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/ColorLabel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/LayersFromSelection.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageColorLookupConversion.hpp"
#include "QuorvinImageKit/Page/PageMerging.hpp"

#include <optional>

namespace corvalo {

namespace {
namespace layerRows {

using namespace rows;
using Layers = WindowState::Layers;

bool isEditingLocked(const qik::ImageLayer& layer) { return layer.locks().contains(qik::EditingLocks::editingLocked); }

bool noneEditingLocked(const Layers& layers) {
    return !layers.empty() && std::ranges::none_of(layers, [](const auto& l) { return isEditingLocked(*l); });
}

void selectMade(CommandContext& context, const std::shared_ptr<qik::ImageLayer>& layer) {
    if (layer) {
        context.selectItems({layer}, false);
        context.setMostSelectedItem(layer);
    }
}

// The four locks: editing locks every edit, its own switch excepted.
Command lockRow(std::string_view id, const char* key, qik::EditingLocks flag) {
    const bool isEditingLock = flag == qik::EditingLocks::editingLocked;
    return pageRow(
        id, key, "", plain([flag, isEditingLock](const WindowState& s) {
            // Layers and channels alike.
            std::vector<qik::EditingLocks> candidates;
            for (const auto& lockable : ofKind<qik::EditingLockable>(s.withSubitems)) {
                candidates.push_back(lockable->locks());
            }
            CommandAnswer answer;
            if (!candidates.empty()) {
                answer.check = countStateOf(candidates, [&](const qik::EditingLocks& l) { return l.contains(flag); });
            } else if (!isEditingLock) {
                answer.check = CheckState::off;
            }
            answer.enabled =
                !candidates.empty() && (isEditingLock || !std::ranges::all_of(candidates, [](const auto& locks) {
                                            return locks.contains(qik::EditingLocks::editingLocked);
                                        }));
            return answer;
        }),
        PlainRun([flag](CommandContext&, const WindowState& s) {
            const auto lockables = ofKind<qik::EditingLockable>(s.withSubitems);
            const bool all = std::ranges::all_of(lockables, [&](const auto& l) { return l->locks().contains(flag); });
            fnd::UndoGroup group(s.page->undoManager());
            for (const auto& lockable : lockables) {
                auto locks = lockable->locks();
                if (all) {
                    locks.remove(flag);
                    // Freeing the position frees all editing too.
                    if (flag == qik::EditingLocks::positionLocked) {
                        locks.remove(qik::EditingLocks::editingLocked);
                    }
                } else {
                    locks.insert(flag);
                }
                if (locks != lockable->locks()) {
                    lockable->setLocks(locks);
                }
            }
        }));
}

using EffectQuery = bool (qik::LayerEffects::*)() const;
using EffectMaker = std::shared_ptr<qik::LayerEffect> (*)(qik::LayerEffects&);

// Adds the effect to the most selected layer and shows it in the layer effects tool.
Command addEffectRow(std::string_view id, const char* key, EffectQuery can, EffectMaker make) {
    return pageRow(id, key, "", when([can](const WindowState& s) {
                       const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(s.most);
                       return layer && layer->effects() && std::invoke(can, *layer->effects());
                   }),
                   PlainRun([make](CommandContext& context, const WindowState& s) {
                       const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(s.most);
                       if (!layer || !layer->effects()) {
                           context.presentError(context.internalInconsistencyError());
                           return;
                       }
                       std::shared_ptr<qik::LayerEffect> effect;
                       context.presenting([&] { effect = make(*layer->effects()); });
                       if (!effect) {
                           context.presentError(context.internalInconsistencyError());
                           return;
                       }
                       context.editLayerEffect(effect);
                   }));
}

// Every candidate (at least one) can.
template <typename Candidates, typename Query>
bool every(const Candidates& candidates, Query&& query) {
    return !candidates.empty() && std::ranges::all_of(candidates, query);
}

template <typename T>
Command rasterizeRow(std::string_view id, const char* key, bool (T::*can)() const, void (T::*rasterize)()) {
    return pageRow(id, key, "", when([can](const WindowState& s) {
                       return every(ofKind<T>(s.withSubitems), [can](const auto& l) { return ((*l).*can)(); });
                   }),
                   PlainRun([can, rasterize](CommandContext& context, const WindowState& s) {
                       context.presenting([&] {
                           fnd::UndoGroup group(s.page->undoManager());
                           for (const auto& layer : ofKind<T>(s.allLevels)) {
                               if (((*layer).*can)()) {
                                   ((*layer).*rasterize)();
                               }
                           }
                       });
                   }));
}

// Merges and flattens select the layer they leave.
Command mergeVisibleRow(std::string_view id, const char* key, std::shared_ptr<qik::ImageLayer> (*merge)(qik::Page&)) {
    return pageRow(id, key, "", when([](const WindowState& s) {
                       // The root group lists itself among all its layers; it is no layer of the page.
                       const auto& root = s.page->rootLayer();
                       const auto all = root->allLayers();
                       return std::ranges::count_if(
                                  all, [&](const auto* l) { return l != root.get() && l->isVisible(); }) >= 2;
                   }),
                   PlainRun([merge](CommandContext& context, const WindowState& s) {
                       context.presenting([&] { selectMade(context, merge(*s.page)); });
                   }));
}

// The mode a blend-mode item stands for: its tag, when that is a mode's raw value.
std::optional<qic::BlendMode> layerBlendModeOfItem(const CommandItem& item) {
    bool isNumber = false;
    const auto raw = item.tag.toLongLong(&isNumber);
    return item.isMenuItem && isNumber ? qic::blendMode(raw) : std::nullopt;
}

// The targets (with the layers inside targeted groups), each given the opacity, as one step.
void setTargetsOpacity(const WindowState& s, double opacity) {
    if (!s.page) {
        return;
    }
    fnd::UndoGroup group(s.page->undoManager());
    for (const auto& layer : s.allLevels) {
        layer->setOpacity(opacity);
    }
}

// The same with a colour label's raw value; a tag of -1 (mixed) or another value is no
// choice. The setter names the step.
void setTargetsColorLabel(const WindowState& s, std::int64_t label) {
    if (!s.page || label < 0 || label > static_cast<std::int64_t>(qik::ColorLabel::gray)) {
        return;
    }
    fnd::UndoGroup group(s.page->undoManager());
    for (const auto& layer : s.allLevels) {
        layer->setColorLabel(static_cast<qik::ColorLabel>(label));
    }
}

// The values of the layers: opacity, blend mode, colour label and visibility.
void addValueRows(std::vector<Command>& made) {
    made.push_back(pageRow(
        "setLayerOpacity", "Opacity", "Opacity menu item",
        [](const WindowState& s, const CommandItem& item) {
            // Only the menu's slider item takes it; it shows the highest opacity of the layers.
            if (!item.isOpacitySlider) {
                return CommandAnswer{};
            }
            double highest = s.allLevels.empty() ? 1.0 : 0.0;
            for (const auto& layer : s.allLevels) {
                highest = std::max(highest, layer->opacity());
            }
            auto answer = enabledIf(noneEditingLocked(s.allLevels));
            answer.opacity = highest;
            return answer;
        },
        Run([](CommandContext&, const WindowState& s, const CommandItem& item) {
            if (!item.isOpacitySlider) {
                return false;
            }
            setTargetsOpacity(s, item.sliderValue);
            return true;
        })));
    made.back().itemKind = CommandItemKind::opacitySlider;
    made.push_back(pageRow(
        "setLayerBlendMode", "Blend Mode", "Blend Mode menu item",
        [](const WindowState& s, const CommandItem& item) {
            auto answer = enabledIf(noneEditingLocked(s.allLevels));
            if (item.isMenuItem) {
                const auto mode = static_cast<qic::BlendMode>(item.tag.toLongLong());
                answer.check = countStateOf(s.allLevels, [&](const auto& layer) { return layer->blendMode() == mode; });
                if (mode == qic::BlendMode::passThrough) {
                    answer.visible = !ofKind<qik::GroupLayer>(s.allLevels).empty();
                }
            }
            return answer;
        },
        Run([](CommandContext& context, const WindowState& s, const CommandItem& item) {
            const auto mode = layerBlendModeOfItem(item);
            if (!mode) {
                return false;
            }
            context.setLayerBlendMode(s.allLevels, *mode);
            return true;
        })));
    made.back().itemKind = CommandItemKind::blendModes;
    // The blend-mode submenu sends these while the pointer moves over its items: the mode
    // under the pointer shows on the layers, and leaving the items or closing the menu gives
    // them their modes back. Neither leaves an undo step, and neither has an item of its own.
    Command preview;
    preview.id = "previewLayerBlendMode";
    preview.titleKey = "Blend Mode";
    preview.titleComment = "Blend Mode menu item";
    preview.enabled = [](const WindowState& s, const CommandItem&) {
        return enabledIf(showsPage(s) && noneEditingLocked(s.allLevels));
    };
    preview.perform = [](CommandContext& context, const WindowState&, const CommandItem& item) {
        const auto mode = layerBlendModeOfItem(item);
        if (!mode) {
            return false;
        }
        context.previewLayerBlendMode(*mode);
        return true;
    };
    // Browsing changes nothing the toolbar shows.
    preview.revalidatesToolbar = false;
    made.push_back(std::move(preview));
    Command stop;
    stop.id = "stopLayerBlendModePreview";
    stop.titleKey = "Blend Mode";
    stop.titleComment = "Blend Mode menu item";
    stop.enabled = [](const WindowState&, const CommandItem&) { return enabledIf(true); };
    stop.perform = [](CommandContext& context, const WindowState&, const CommandItem&) {
        context.stopLayerBlendModePreview();
        return true;
    };
    stop.revalidatesToolbar = false;
    made.push_back(std::move(stop));
    made.push_back(
        pageRow("setLayerColorLabel", "Color Label", "Color Label menu item", plain([](const WindowState& s) {
                    auto answer = enabledIf(!s.allLevels.empty());
                    const bool common = !s.allLevels.empty() && std::ranges::all_of(s.allLevels, [&](const auto& l) {
                        return l->colorLabel() == s.allLevels.front()->colorLabel();
                    });
                    answer.tag = common ? static_cast<qlonglong>(s.allLevels.front()->colorLabel()) : qlonglong{-1};
                    return answer;
                }),
                Run([](CommandContext&, const WindowState& s, const CommandItem& item) {
                    // The picker leaves the chosen label in the item's tag.
                    if (!item.tag.isValid()) {
                        return false;
                    }
                    setTargetsColorLabel(s, item.tag.toLongLong());
                    return true;
                })));
    made.back().itemKind = CommandItemKind::colorLabelPicker;
    made.push_back(
        pageRow("toggleLayerTurnedOn", "Hide", "Hide Layers menu item", plain([](const WindowState& s) {
                    const bool allOn = std::ranges::all_of(s.allLevels, [](const auto& l) { return l->isTurnedOn(); });
                    auto answer = enabledIf(!s.allLevels.empty());
                    answer.title =
                        allOn ? localized("Hide", "Hide Layers menu item") : localized("Show", "Show Layers menu item");
                    return answer;
                }),
                PlainRun([](CommandContext&, const WindowState& s) {
                    const bool allOn = std::ranges::all_of(s.allLevels, [](const auto& l) { return l->isTurnedOn(); });
                    fnd::UndoGroup group(s.page->undoManager());
                    for (const auto& layer : s.allLevels) {
                        layer->setTurnedOn(!allOn);
                    }
                })));
}

// Clipping and settings.
void addVisibilityRows(std::vector<Command>& made) {
    made.push_back(pageRow(
        "toggleIsClipped", "Clip To Content Below", "Clip To Content Below menu item", plain([](const WindowState& s) {
            Layers clippable;
            std::ranges::copy_if(s.allLevels, std::back_inserter(clippable),
                                 [](const auto& l) { return l->canBeClipped(); });
            auto answer = enabledIf(!clippable.empty());
            answer.check = countStateOf(clippable, [](const auto& l) { return l->isClipped(); });
            return answer;
        }),
        PlainRun([](CommandContext& context, const WindowState& s) { toggleClipping(context, s.allLevels); })));
    made.push_back(pageRow(
        "showLayerSettings", "Settings...", "Show layer settings menu command default title.",
        plain([](const WindowState& s) {
            const auto first = s.topLevel.empty() ? nullptr : s.topLevel.front();
            if (fillCanvasOf(first)) {
                auto answer = enabledIf(true);
                answer.title = localized("Fill Settings...", "Show Fill Settings menu command.");
                return answer;
            }
            if (const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(first)) {
                auto answer =
                    enabledIf(adjustment->adjustmentFilter() && adjustment->adjustmentFilter()->hasOptionsDialog());
                answer.title = named("Settings for %@...", "Show adjustment layer settings menu command.",
                                     adjustment->localizedName());
                return answer;
            }
            auto answer = enabledIf(false);
            answer.title = localized("Settings...", "Show layer settings menu command default title.");
            return answer;
        }),
        PlainRun([](CommandContext& context, const WindowState& s) {
            const auto first = s.topLevel.empty() ? nullptr : s.topLevel.front();
            const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(first);
            if (const auto canvas = fillCanvasOf(first)) {
                context.showFillLayerSettings(canvas);
            } else if (adjustment && adjustment->adjustmentFilter() &&
                       adjustment->adjustmentFilter()->hasOptionsDialog()) {
                context.showAdjustmentLayerSettings(adjustment);
            } else {
                context.presentError(context.internalInconsistencyError());
            }
        })));
}

// The locks.
void addLockRows(std::vector<Command>& made) {
    made.push_back(lockRow("toggleLockEditing", "Lock All Editing", qik::EditingLocks::editingLocked));
    made.push_back(lockRow("toggleLockTransparency", "Lock Transparency", qik::EditingLocks::transparencyLocked));
    made.push_back(lockRow("toggleLockContent", "Lock Content", qik::EditingLocks::contentLocked));
    made.push_back(lockRow("toggleLockPosition", "Lock Position", qik::EditingLocks::positionLocked));
}

// New layers from the selection, duplicating and deleting.
void addStackRows(std::vector<Command>& made) {
    made.push_back(pageRow("addNewLayerByCopyingSelection", "New Layer via Copy", "New Layer via Copy menu item",
                           when([](const WindowState& s) {
                               const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(s.most);
                               return layer && qik::canAddLayerWithSelectedContent(*s.page, *layer);
                           }),
                           PlainRun([](CommandContext& context, const WindowState& s) {
                               context.presenting([&] {
                                   if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(s.most)) {
                                       selectMade(context, qik::addLayerWithSelectedContent(*s.page, layer));
                                   }
                               });
                           })));
    made.push_back(pageRow("addNewLayerByCuttingSelection", "New Layer via Cut", "New Layer via Cut menu item",
                           when([](const WindowState& s) {
                               const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(s.most);
                               return layer && qik::canAddLayerByCuttingSelectedContent(*s.page, *layer);
                           }),
                           PlainRun([](CommandContext& context, const WindowState& s) {
                               context.presenting([&] {
                                   if (const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(s.most)) {
                                       selectMade(context, qik::addLayerByCuttingSelectedContent(*s.page, content));
                                   }
                               });
                           })));
    // One titled layer is named, the rest counted.
    const auto duplicateOrDelete = [](const WindowState& s, bool duplicate) {
        auto answer = enabledIf(!s.topLevel.empty() && (duplicate || s.page->canDeleteLayers(s.topLevel)));
        if (s.topLevel.size() == 1 && s.topLevel[0]->title() && !s.topLevel[0]->title()->empty()) {
            answer.title =
                duplicate
                    ? named("Duplicate Layer \"%@\"", "Duplicate Layer with title menu item", *s.topLevel[0]->title())
                    : named("Delete Layer \"%@\"", "Delete Layer with title menu item", *s.topLevel[0]->title());
        } else {
            answer.title = duplicate ? counted("Duplicate Layer(s)", "Duplicate Layer(s) menu item", s.topLevel.size())
                                     : counted("Delete Layer(s)", "Delete Layers(s) menu item", s.topLevel.size());
        }
        return answer;
    };
    made.push_back(pageRow("duplicateSelectedLayers", "Duplicate Layer(s)", "Duplicate Layer(s) menu item",
                           plain([duplicateOrDelete](const WindowState& s) { return duplicateOrDelete(s, true); }),
                           PlainRun([](CommandContext& context, const WindowState& s) {
                               context.presenting([&] { context.duplicateLayers(s.topLevel); });
                           })));
    made.push_back(pageRow("deleteSelectedLayers", "Delete Layer(s)", "Delete Layers(s) menu item",
                           plain([duplicateOrDelete](const WindowState& s) { return duplicateOrDelete(s, false); }),
                           PlainRun([](CommandContext& context, const WindowState& s) {
                               context.presenting([&] { context.deleteLayers(s.topLevel); });
                           })));
}

// Adding, switching, copying and deleting effects.
void addEffectRows(std::vector<Command>& made) {
    made.push_back(
        addEffectRow("addBevelEmbossEffect", "Bevel & Emboss", &qik::LayerEffects::canAddBevelEffect,
                     [](qik::LayerEffects& e) -> std::shared_ptr<qik::LayerEffect> { return e.addBevelEffect(); }));
    made.push_back(
        addEffectRow("addStrokeEffect", "Stroke", &qik::LayerEffects::canAddStrokeEffect,
                     [](qik::LayerEffects& e) -> std::shared_ptr<qik::LayerEffect> { return e.addStrokeEffect(); }));
    made.push_back(addEffectRow(
        "addInnerShadowEffect", "Inner Shadow", &qik::LayerEffects::canAddInnerShadowEffect,
        [](qik::LayerEffects& e) -> std::shared_ptr<qik::LayerEffect> { return e.addInnerShadowEffect(); }));
    made.push_back(
        addEffectRow("addInnerGlowEffect", "Inner Glow", &qik::LayerEffects::canAddInnerGlowEffect,
                     [](qik::LayerEffects& e) -> std::shared_ptr<qik::LayerEffect> { return e.addInnerGlowEffect(); }));
    made.push_back(
        addEffectRow("addSatinEffect", "Satin", &qik::LayerEffects::canAddSatinEffect,
                     [](qik::LayerEffects& e) -> std::shared_ptr<qik::LayerEffect> { return e.addSatinEffect(); }));
    made.push_back(
        addEffectRow("addFillOverlayEffect", "Fill Overlay", &qik::LayerEffects::canAddFillOverlayEffect,
                     [](qik::LayerEffects& e) -> std::shared_ptr<qik::LayerEffect> { return e.addFillOverlay(); }));
    made.push_back(
        addEffectRow("addOuterGlowEffect", "Outer Glow", &qik::LayerEffects::canAddOuterGlowEffect,
                     [](qik::LayerEffects& e) -> std::shared_ptr<qik::LayerEffect> { return e.addOuterGlowEffect(); }));
    made.push_back(addEffectRow(
        "addDropShadowEffect", "Drop Shadow", &qik::LayerEffects::canAddDropShadowEffect,
        [](qik::LayerEffects& e) -> std::shared_ptr<qik::LayerEffect> { return e.addDropShadowEffect(); }));
    made.push_back(pageRow("toggleEnableLayerEffects", "Enable Layer Effects", "Enable Layer Effects menu item",
                           plain([](const WindowState& s) {
                               auto answer = enabledIf(
                                   every(s.allLevels, [](const auto& layer) { return layer->canToggleEffects(); }));
                               answer.check = countStateOf(s.allLevels, [](const auto& layer) {
                                   return layer->effects() && layer->effects()->isTurnedOn();
                               });
                               return answer;
                           }),
                           PlainRun([](CommandContext&, const WindowState& s) {
                               // Any layer with its effects on switches them all off: a mixed
                               // selection goes off, and only one all off goes on.
                               const bool anyOn = std::ranges::any_of(s.allLevels, [](const auto& l) {
                                   return l->effects() && l->effects()->isTurnedOn();
                               });
                               fnd::UndoGroup group(s.page->undoManager());
                               for (const auto& layer : s.allLevels) {
                                   if (layer->effects()) {
                                       layer->effects()->setTurnedOn(!anyOn);
                                   }
                               }
                           })));
    made.push_back(pageRow("copyEffects", "Copy Effects", "Copy Effects menu item", when([](const WindowState& s) {
                               const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(s.most);
                               return layer && layer->canCopyEffects();
                           }),
                           PlainRun([](CommandContext&, const WindowState& s) {
                               if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(s.most)) {
                                   layer->copyEffects();
                               }
                           })));
    made.push_back(pageRow("pasteEffects", "Paste Effects", "Paste Effects menu item", when([](const WindowState& s) {
                               return std::ranges::any_of(s.allLevels,
                                                          [](const auto& layer) { return layer->canPasteEffects(); });
                           }),
                           PlainRun([](CommandContext& context, const WindowState& s) {
                               context.presenting([&] {
                                   fnd::UndoGroup group(s.page->undoManager());
                                   for (const auto& layer : s.allLevels) {
                                       if (layer->canPasteEffects()) {
                                           layer->pasteEffects();
                                       }
                                   }
                               });
                           })));
    made.push_back(pageRow("deleteEffects", "Delete Effects", "Delete Effects menu item",
                           when([](const WindowState& s) {
                               return std::ranges::all_of(s.allLevels, [](const auto& layer) {
                                   return layer->effects() && layer->effects()->canDeleteAll();
                               });
                           }),
                           PlainRun([](CommandContext&, const WindowState& s) {
                               fnd::UndoGroup group(s.page->undoManager());
                               for (const auto& layer : s.allLevels) {
                                   if (layer->effects() && layer->effects()->allEffectsCount() > 0) {
                                       layer->effects()->deleteAll();
                                   }
                               }
                           })));
}

// Rasterizing, merging and converting to a colour lookup.
void addRasterizingRows(std::vector<Command>& made) {
    made.push_back(rasterizeRow<qik::ImageLayer>("rasterize", "Rasterize", &qik::ImageLayer::canBeRasterized,
                                                 &qik::ImageLayer::rasterize));
    made.push_back(rasterizeRow<qik::ImageLayer>("rasterizeTransform", "Rasterize Transform",
                                                 &qik::ImageLayer::canRasterizeTransform,
                                                 &qik::ImageLayer::rasterizeTransform));
    made.push_back(rasterizeRow<qik::ContentLayer>(
        "rasterizeFill", "Rasterize Fill", &qik::ContentLayer::canRasterizeFill, &qik::ContentLayer::rasterizeFill));
    made.push_back(rasterizeRow<qik::ContentLayer>("rasterizeEffects", "Rasterize Effects",
                                                   &qik::ContentLayer::canRasterizeEffects,
                                                   &qik::ContentLayer::rasterizeEffects));

    // Merging.
    made.push_back(pageRow("mergeLayers", "Merge Down", "Merge Down menu item", plain([](const WindowState& s) {
                               const bool one = s.topLevel.size() == 1;
                               auto answer = enabledIf(one ? qik::canMergeDown(*s.page, s.topLevel[0])
                                                           : qik::canMerge(*s.page, s.topLevel));
                               answer.title = one ? localized("Merge Down", "Merge Down menu item")
                                                  : localized("Merge Layers", "Merge Layers menu item");
                               return answer;
                           }),
                           PlainRun([](CommandContext& context, const WindowState& s) {
                               context.presenting([&] {
                                   selectMade(context, s.topLevel.size() == 1
                                                           ? qik::mergeDown(*s.page, s.topLevel.front())
                                                           : qik::merge(*s.page, s.topLevel));
                               });
                           })));
    made.push_back(mergeVisibleRow("mergeVisibleLayers", "Merge Visible",
                                   [](qik::Page& page) { return qik::mergeVisibleLayers(page, true); }));
    made.push_back(mergeVisibleRow("mergeVisibleIntoNewLayer", "Merge Visible into New Layer",
                                   [](qik::Page& page) { return qik::mergeVisibleLayers(page, false); }));
    made.push_back(
        mergeVisibleRow("flattenImage", "Flatten Image", [](qik::Page& page) { return qik::flattenImage(page); }));
    made.push_back(
        pageRow("convertToColorLookup", "Convert to Color Lookup...", "Convert to Color Lookup menu item",
                when([](const WindowState& s) {
                    // The page takes a run bottom first; the rows list it top first.
                    const Layers run(s.allLevels.rbegin(), s.allLevels.rend());
                    return !run.empty() && qik::canConvertToColorLookup(*s.page, run);
                }),
                PlainRun([](CommandContext& context, const WindowState& s) {
                    // One adjustment layer proposes its title, or its adjustment's name; several nothing.
                    std::string name;
                    if (const auto adjustment =
                            s.topLevel.size() == 1 ? std::dynamic_pointer_cast<qik::AdjustmentLayer>(s.topLevel.front())
                                                   : nullptr) {
                        const auto& title = adjustment->title();
                        name = title && !title->empty() ? *title : adjustment->localizedName();
                    }
                    context.convertToColorLookup(s.page, Layers(s.topLevel.rbegin(), s.topLevel.rend()), name);
                })));
    // The fringe lies along the edges of colour pixels: a mask has none.
    made.push_back(
        pageRow("defringe", "Defringe...", "Defringe menu item", when([](const WindowState& s) {
                    const auto image = std::dynamic_pointer_cast<qik::PaintableImageCanvas>(s.editCanvas);
                    return image && !image->isEmpty();
                }),
                PlainRun([](CommandContext& context, const WindowState&) { context.showDefringeDialog(); })));
}

std::vector<Command> makeLayerRows() {
    std::vector<Command> made;
    addValueRows(made);
    addVisibilityRows(made);
    addLockRows(made);
    addStackRows(made);
    addEffectRows(made);
    addRasterizingRows(made);
    return made;
}

} // namespace layerRows
} // namespace

std::vector<Command> layerCommands() { return layerRows::makeLayerRows(); }

const MenuLayout& layerMenuLayout() {
    static const MenuLayout layout = {"setLayerOpacity",
                                      "setLayerBlendMode",
                                      {},
                                      "duplicateSelectedLayers",
                                      "deleteSelectedLayers",
                                      "addNewLayerByCopyingSelection",
                                      "addNewLayerByCuttingSelection",
                                      {},
                                      "showLayerSettings",
                                      "toggleLayerTurnedOn",
                                      "toggleIsClipped",
                                      {},
                                      "toggleLockEditing",
                                      "toggleLockTransparency",
                                      "toggleLockContent",
                                      "toggleLockPosition",
                                      "setLayerColorLabel",
                                      {},
                                      "addLayerMaskRevealingAll",
                                      "addLayerMaskHidingAll",
                                      "addLayerMaskFromSelectionMask",
                                      "addLayerMaskFromInvertedSelectionMask",
                                      "deleteLayerMask",
                                      "mergeLayerMask",
                                      "toggleLayerMaskTurnedOn",
                                      {},
                                      "rasterize",
                                      "rasterizeTransform",
                                      "rasterizeFill",
                                      "rasterizeEffects",
                                      {},
                                      "mergeLayers",
                                      "mergeVisibleLayers",
                                      "mergeVisibleIntoNewLayer",
                                      "flattenImage",
                                      "convertToColorLookup",
                                      "defringe"};
    return layout;
}

const MenuLayout& layerEffectsMenuLayout() {
    static const MenuLayout layout = {"addBevelEmbossEffect",
                                      "addStrokeEffect",
                                      "addInnerShadowEffect",
                                      "addInnerGlowEffect",
                                      "addSatinEffect",
                                      "addFillOverlayEffect",
                                      "addOuterGlowEffect",
                                      "addDropShadowEffect",
                                      {},
                                      "toggleEnableLayerEffects",
                                      "copyEffects",
                                      "pasteEffects",
                                      "deleteEffects"};
    return layout;
}

} // namespace corvalo
