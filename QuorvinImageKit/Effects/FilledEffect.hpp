// FilledEffect: the base of the effects whose content is a FillGenerator (stroke, fill
// overlay). It keeps its generator bound: the generator's page and undo manager are the
// effect's, its reference rectangle is the shape's extent, the effect consumes its image,
// and every notification the generator posts is posted again with the effect as object.
#pragma once

#include "QuorvinImageKit/Effects/LayerEffect.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"

namespace qik {

class FilledEffect : public LayerEffect {
public:
    ~FilledEffect() override;

    [[nodiscard]] const std::shared_ptr<FillGenerator>& fillGenerator() const { return m_generator; }
    [[nodiscard]] PatternTable usedPatterns() const override;

    void setPage(const std::shared_ptr<CanvasPage>& page) override;
    void setInputEffectShapeExtent(const cg::Rect& rect) override;

protected:
    FilledEffect() = default;
    // Installs the generator and binds it; `relay` also reposts its notifications.
    void bind(std::shared_ptr<FillGenerator> generator, bool relay);

private:
    void bindPage();

    std::shared_ptr<FillGenerator> m_generator;
    fnd::ObserverToken m_relay;
};

} // namespace qik
