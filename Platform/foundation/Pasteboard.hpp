// The pasteboard: data under several types, for copy and paste and drags; several objects
// share it through writeObjects and pasteboardItems.
// Types are MIME types, so other programs can exchange the standard ones; private types
// use their reverse-domain identifiers as MIME types.
//
// The application installs its clipboard (over QClipboard/QMimeData) as the general
// pasteboard at start-up; until then, and in tests, the general pasteboard is an in-memory
// one. Pasteboards are used on the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

namespace pasteboardType {
inline constexpr std::string_view tiff = "image/tiff";
inline constexpr std::string_view png = "image/png";
inline constexpr std::string_view string = "text/plain;charset=utf-8";
// A colour as other desktop programs exchange it: red, green, blue, alpha as four unsigned
// 16-bit little-endian words, in sRGB.
inline constexpr std::string_view color = "application/x-color";
} // namespace pasteboardType

// Names of the system's pasteboards: writers promise everything on the drag pasteboard,
// since a drag may never be dropped.
namespace pasteboardName {
inline constexpr std::string_view general = "general";
inline constexpr std::string_view drag = "drag";
} // namespace pasteboardName

class Pasteboard {
public:
    using Data = std::vector<std::uint8_t>;
    // Makes a promised type's data when a reader first asks for it; none when it cannot.
    using DataProvider = std::function<std::optional<Data>()>;

    virtual ~Pasteboard() = default;

    // Removes every type and its data.
    virtual void clearContents() = 0;
    // Adds a type with its data, replacing that type's earlier data or promise.
    virtual void setData(std::string_view type, Data data) = 0;
    // Adds a type whose data is made only when asked for.
    virtual void setDataProvider(std::string_view type, DataProvider provider) = 0;

    // The offered types in the order they were added.
    [[nodiscard]] virtual std::vector<std::string> types() const = 0;
    // The data of a type (made now for a promised type); none when the type is not offered
    // or its provider gives nothing.
    [[nodiscard]] virtual std::optional<Data> data(std::string_view type) = 0;

    [[nodiscard]] virtual std::string name() const { return std::string(pasteboardName::general); }

    // The first of `preferred` that is offered.
    [[nodiscard]] std::optional<std::string> availableType(std::span<const std::string_view> preferred) const;
    [[nodiscard]] bool canReadType(std::span<const std::string_view> preferred) const {
        return availableType(preferred).has_value();
    }

    // The pasteboard of copy and paste.
    [[nodiscard]] static Pasteboard& general();
    // Installs the general pasteboard; none restores the in-memory one.
    static void setGeneral(std::shared_ptr<Pasteboard> pasteboard);
};

// A pasteboard held in memory: the general pasteboard before the application installs its
// own, and the test double of every pasteboard. A promise is kept until first read, its
// data from then on.
class MemoryPasteboard final : public Pasteboard {
public:
    MemoryPasteboard() = default;
    explicit MemoryPasteboard(std::string name) : m_name(std::move(name)) {}
    [[nodiscard]] std::string name() const override { return m_name; }
    void clearContents() override;
    void setData(std::string_view type, Data data) override;
    void setDataProvider(std::string_view type, DataProvider provider) override;
    [[nodiscard]] std::vector<std::string> types() const override;
    [[nodiscard]] std::optional<Data> data(std::string_view type) override;

private:
    struct Entry {
        std::string type;
        std::optional<Data> data;
        DataProvider provider;
    };
    Entry& entry(std::string_view type);
    std::string m_name{pasteboardName::general};
    std::vector<Entry> m_entries;
};

// An object that puts itself on a pasteboard: the types it offers in order, whether each
// is made at once or promised, and each type's data.
class PasteboardWriting {
public:
    enum class WritingOptions : std::uint32_t { none = 0, promised = 512 };

    virtual ~PasteboardWriting() = default;
    [[nodiscard]] virtual std::vector<std::string> writableTypes(const Pasteboard& pasteboard) const = 0;
    [[nodiscard]] virtual WritingOptions writingOptions(std::string_view type, const Pasteboard& pasteboard) const = 0;
    // Nothing when the object cannot give that type.
    [[nodiscard]] virtual std::optional<Pasteboard::Data> pasteboardPropertyList(std::string_view type) const = 0;
};

// Replaces the pasteboard's contents with the object's types: data made now for the types
// written at once (a type whose data cannot be made is left out), promises holding the
// object for the others.
void writeObject(Pasteboard& pasteboard, const std::shared_ptr<const PasteboardWriting>& object);

// Replaces the pasteboard's contents with several objects, in order, each written as
// writeObject writes one. The desktop's clipboard holds a single item, so the first object's
// types are offered as they are (what other programs read) and each later object's types
// carry its position as a parameter: "image/tiff;x-item=2".
void writeObjects(Pasteboard& pasteboard, std::span<const std::shared_ptr<const PasteboardWriting>> objects);

// One object of a pasteboard as a pasteboard of its own: its types as they were written,
// its data read through (promises are kept as the pasteboard keeps them). Writing to an
// item adds to that item of the pasteboard; clearing an item alone is not possible and
// throws std::logic_error. The item holds the pasteboard by reference.
class PasteboardItem final : public Pasteboard {
public:
    PasteboardItem(Pasteboard& pasteboard, std::size_t index) : m_pasteboard(&pasteboard), m_index(index) {}
    [[nodiscard]] std::size_t index() const { return m_index; }
    [[nodiscard]] std::string name() const override { return m_pasteboard->name(); }
    void clearContents() override;
    void setData(std::string_view type, Data data) override;
    void setDataProvider(std::string_view type, DataProvider provider) override;
    [[nodiscard]] std::vector<std::string> types() const override;
    [[nodiscard]] std::optional<Data> data(std::string_view type) override;

private:
    Pasteboard* m_pasteboard;
    std::size_t m_index;
};

// The objects on the pasteboard, in order: one item per object writeObjects wrote, a single
// item for a pasteboard filled otherwise, none for an empty one.
[[nodiscard]] std::vector<PasteboardItem> pasteboardItems(Pasteboard& pasteboard);

} // namespace fnd
