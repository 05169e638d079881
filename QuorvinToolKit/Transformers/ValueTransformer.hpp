// Value transformers: objects that map a bound value to the form a control shows and back,
// registered by name so that a binding can name its transformer.
//
// Values are passed as std::any: an empty any is the absent value. Transformers are shared
// and immutable once made; the registry may be used from any thread.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace qtk {

class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;

    // The type of the values transformedValue returns; std::any for any type.
    [[nodiscard]] virtual std::type_index transformedValueClass() const { return typeid(std::any); }
    [[nodiscard]] virtual bool allowsReverseTransformation() const { return true; }
    // The base transformer hands the value back unchanged.
    [[nodiscard]] virtual std::any transformedValue(const std::any& value) const { return value; }
    // The base reverse transformation is the forward one.
    [[nodiscard]] virtual std::any reverseTransformedValue(const std::any& value) const {
        return transformedValue(value);
    }

    // Registers the transformer under the name, replacing any earlier one; a null
    // transformer removes the name.
    static void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, std::string_view name);
    // The transformer registered under the name, or null.
    [[nodiscard]] static std::shared_ptr<const ValueTransformer> valueTransformer(std::string_view name);
    // The registered names, sorted.
    [[nodiscard]] static std::vector<std::string> valueTransformerNames();

protected:
    ValueTransformer() = default;
};

} // namespace qtk
