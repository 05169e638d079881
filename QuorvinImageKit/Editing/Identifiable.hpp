// Identifiable: what carries a UUID-string identifier (pages, layers, channels, canvases);
// `allIdentifiables` is the object followed by what it contains. The list holds plain
// pointers valid while the tree is unchanged. Main thread.
#pragma once

#include <string>
#include <vector>

namespace qik {

class Identifiable {
public:
    virtual ~Identifiable() = default;
    [[nodiscard]] virtual const std::string& identifier() const = 0;
    virtual void setIdentifier(std::string identifier) = 0;
    [[nodiscard]] virtual std::vector<Identifiable*> allIdentifiables() = 0;

    // Gives every incoming item that is not itself one of this object's identifiables, and
    // whose identifier one of them already uses, a fresh UUID string.
    void enforceUniqueIDsForIdentifiables(const std::vector<Identifiable*>& incoming);
};

[[nodiscard]] std::string newIdentifier();

} // namespace qik
