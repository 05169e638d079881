// Identifiable: what carries a UUID-string identifier (pages, layers, channels, canvases);
// `allIdentifiables` is the object followed by what it contains. The list holds plain
// pointers valid while the tree is unchanged. Main thread.
#pragma once

#include <memory>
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
    // whose identifier one of them already uses, a fresh UUID string. Does nothing while a
    // DeferredUniqueIDs scope is open on the calling thread.
    void enforceUniqueIDsForIdentifiables(const std::vector<Identifiable*>& incoming);
    // Gives every identifiable that shares its identifier with an earlier one a fresh UUID
    // string, in the order of allIdentifiables().
    void enforceUniqueIDs();
};

// A reader adding thousands of layers to a page would list the whole page (or the group
// being filled) on every addition to check the newcomers; inside this scope those checks
// are skipped on the calling thread, and closing it runs one enforceUniqueIDs() pass over
// each object handed to `check`. Scopes nest; each runs its own passes as it closes.
class DeferredUniqueIDs {
public:
    DeferredUniqueIDs();
    ~DeferredUniqueIDs();
    DeferredUniqueIDs(const DeferredUniqueIDs&) = delete;
    DeferredUniqueIDs& operator=(const DeferredUniqueIDs&) = delete;

    void check(std::shared_ptr<Identifiable> reference) { m_references.push_back(std::move(reference)); }

private:
    std::vector<std::shared_ptr<Identifiable>> m_references;
};

[[nodiscard]] std::string newIdentifier();

} // namespace qik
