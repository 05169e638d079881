/*
 * Checks the in-memory pasteboard, the functions that write objects to it and split it back into
 * items, and the process-wide general pasteboard. Data goes in as bytes or as a provider that runs
 * on reading, and comes back as an optional, so an absent type differs from empty data. Writer
 * feeds the multi-object test with payloads that name their source. The last test changes shared
 * state, so it ends by setting the general pasteboard back to null.
 */
#include "Platform/foundation/Pasteboard.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using fnd::MemoryPasteboard;
using fnd::Pasteboard;
using PasteboardData = Pasteboard::Data;

TEST(Pasteboard, TypesKeepTheirOrderAndReplacingKeepsThePlace) {
    MemoryPasteboard pasteboard;
    pasteboard.setData("com.example.own", {1, 2});
    pasteboard.setData(fnd::pasteboardType::tiff, {3});
    // A second write of a type swaps the bytes but leaves the entry where it was, so this type
    // stays ahead of TIFF although it was written last.
    pasteboard.setData("com.example.own", {4});
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{"com.example.own", "image/tiff"}));
    EXPECT_EQ(pasteboard.data("com.example.own"), PasteboardData{4});
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::png), std::nullopt);

    // The reader's preference decides, not the order of writing.
    const std::array<std::string_view, 3> preferred = {fnd::pasteboardType::png, fnd::pasteboardType::tiff,
                                                       "com.example.own"};
    // PNG is asked for first but is absent, so the second choice, TIFF, wins over the type that
    // was written first.
    EXPECT_EQ(pasteboard.availableType(preferred), "image/tiff");
    EXPECT_TRUE(pasteboard.canReadType(preferred));
    const std::array<std::string_view, 1> absent = {fnd::pasteboardType::string};
    EXPECT_FALSE(pasteboard.canReadType(absent));

    pasteboard.clearContents();
    EXPECT_TRUE(pasteboard.types().empty());
    EXPECT_FALSE(pasteboard.canReadType(preferred));
}

TEST(Pasteboard, PromisedDataIsMadeOnceWhenFirstRead) {
    MemoryPasteboard pasteboard;
    int calls = 0;
    pasteboard.setDataProvider(fnd::pasteboardType::png, [&]() -> std::optional<PasteboardData> {
        ++calls;
        return PasteboardData{9, 8};
    });
    // A promised type is listed before its data exists, and listing must not run the provider.
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{"image/png"});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::png), (PasteboardData{9, 8}));
    // The second read has to come from the bytes kept by the first one; running the provider again
    // would raise calls to 2.
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::png), (PasteboardData{9, 8}));
    EXPECT_EQ(calls, 1);

    // A promise that cannot be kept gives nothing, also when asked again.
    pasteboard.setDataProvider(fnd::pasteboardType::tiff,
                               []() -> std::optional<PasteboardData> { return std::nullopt; });
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::tiff), std::nullopt);
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::tiff), std::nullopt);

    // PasteboardData written over a promise replaces it; the provider never runs.
    pasteboard.setDataProvider(fnd::pasteboardType::string, [&]() -> std::optional<PasteboardData> {
        ++calls;
        return PasteboardData{1};
    });
    pasteboard.setData(fnd::pasteboardType::string, {2});
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::string), PasteboardData{2});
    // The count is still 1 from the PNG promise, which shows that this provider did not run.
    EXPECT_EQ(calls, 1);

    // A provider that clears the pasteboard still hands its data to this reader.
    pasteboard.setDataProvider("com.example.own", [&]() -> std::optional<PasteboardData> {
        // This runs while data() is still busy with the entry. The clearing destroys that entry,
        // so data() can't rely on it after the provider returns, nor store the result back: the
        // type list must stay empty.
        pasteboard.clearContents();
        return PasteboardData{7};
    });
    EXPECT_EQ(pasteboard.data("com.example.own"), PasteboardData{7});
    EXPECT_TRUE(pasteboard.types().empty());
}

// An object offering a fixed set of types, the last one promised.
class Writer final : public fnd::PasteboardWriting {
public:
    // The list of types must not be empty, because the other methods call back() on it. The
    // counter may be null; if given, it has to outlive the writer.
    Writer(std::vector<std::string> types, std::uint8_t tag, int* promisesKept = nullptr)
        : m_types(std::move(types)), m_tag(tag), m_promisesKept(promisesKept) {}
    [[nodiscard]] std::vector<std::string> writableTypes(const Pasteboard&) const override { return m_types; }
    // The choice goes by name, so a writer with a single type promises that one and offers nothing
    // directly.
    [[nodiscard]] WritingOptions writingOptions(std::string_view type, const Pasteboard&) const override {
        return type == m_types.back() ? WritingOptions::promised : WritingOptions::none;
    }
    // The payload is the tag followed by the length of the type name. Tag 1 with "com.example.own"
    // gives {1, 15}, so a test can tell which object and which type the bytes came from.
    [[nodiscard]] std::optional<PasteboardData> pasteboardPropertyList(std::string_view type) const override {
        if (type == m_types.back() && m_promisesKept) {
            ++*m_promisesKept;
        }
        return PasteboardData{m_tag, static_cast<std::uint8_t>(type.size())};
    }

private:
    std::vector<std::string> m_types;
    std::uint8_t m_tag;
    int* m_promisesKept;
};

TEST(Pasteboard, SeveralObjectsAreReadBackOneItemEachInOrder) {
    MemoryPasteboard pasteboard;
    pasteboard.setData("com.example.stale", {0});
    int promisesKept = 0;
    // The first and third objects share one type name and one counter. Only their tags, 1 and 3,
    // tell their data apart.
    const std::vector<std::shared_ptr<const fnd::PasteboardWriting>> objects{
        std::make_shared<Writer>(std::vector<std::string>{"com.example.own", "image/tiff"}, 1, &promisesKept),
        std::make_shared<Writer>(std::vector<std::string>{"com.example.other"}, 2),
        std::make_shared<Writer>(std::vector<std::string>{"com.example.own", "text/plain;charset=utf-8"}, 3,
                                 &promisesKept),
    };
    fnd::writeObjects(pasteboard, objects);
    // The first object stands as other programs read it; the earlier contents are gone.
    EXPECT_EQ(pasteboard.data("com.example.own"), (PasteboardData{1, 15}));
    EXPECT_EQ(pasteboard.data("com.example.stale"), std::nullopt);
    // Reading the items back must not run any provider; the counter is still expected to be 0
    // further down.
    auto items = fnd::pasteboardItems(pasteboard);
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0].types(), (std::vector<std::string>{"com.example.own", "image/tiff"}));
    EXPECT_EQ(items[1].types(), std::vector<std::string>{"com.example.other"});
    EXPECT_EQ(items[2].types(), (std::vector<std::string>{"com.example.own", "text/plain;charset=utf-8"}));
    EXPECT_EQ(items[1].data("com.example.other"), (PasteboardData{2, 17}));
    EXPECT_EQ(items[2].data("com.example.own"), (PasteboardData{3, 15}));
    // The first and third items hold this type, but the middle one must not fall back on its
    // neighbours.
    EXPECT_EQ(items[1].data("com.example.own"), std::nullopt);
    // Promises stay promises until their item is read.
    EXPECT_EQ(promisesKept, 0);
    // Only the third object's promise is kept here. The first object's TIFF data stays unmade, so
    // the shared counter reads 1, not 2.
    EXPECT_EQ(items[2].data("text/plain;charset=utf-8"), (PasteboardData{3, 24}));
    EXPECT_EQ(promisesKept, 1);
    const std::array<std::string_view, 1> other = {"com.example.other"};
    EXPECT_TRUE(items[1].canReadType(other));
    EXPECT_FALSE(items[0].canReadType(other));
    // An item is a view for reading; an attempt to change it is reported as a logic error.
    EXPECT_THROW(items[0].clearContents(), std::logic_error);

    // One object, or contents another program wrote, make one item; an empty pasteboard none.
    fnd::writeObject(pasteboard, objects[1]);
    EXPECT_EQ(fnd::pasteboardItems(pasteboard).size(), 1U);
    pasteboard.clearContents();
    // Neither parameter, one a word and one a number, may split these contents into further items.
    // Both stay part of their type names within a single item.
    pasteboard.setData("image/png;x-item=banana", {5});
    pasteboard.setData("image/png;x-item=1", {6});
    items = fnd::pasteboardItems(pasteboard);
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].types(), (std::vector<std::string>{"image/png;x-item=banana", "image/png;x-item=1"}));
    pasteboard.clearContents();
    EXPECT_TRUE(fnd::pasteboardItems(pasteboard).empty());
}

TEST(Pasteboard, GeneralPasteboardCanBeReplacedAndRestored) {
    auto installed = std::make_shared<MemoryPasteboard>();
    Pasteboard::setGeneral(installed);
    // The addresses are compared, as general() must hand out the installed object itself and not a
    // copy.
    EXPECT_EQ(&Pasteboard::general(), installed.get());
    Pasteboard::general().setData(fnd::pasteboardType::string, {'a'});
    EXPECT_EQ(installed->data(fnd::pasteboardType::string), PasteboardData{'a'});

    Pasteboard::setGeneral(nullptr);
    // Null still leaves a usable, empty pasteboard in place. The test keeps its own pointer to the
    // old one, so that address cannot be reused and the comparison means something.
    EXPECT_NE(&Pasteboard::general(), installed.get());
    EXPECT_TRUE(Pasteboard::general().types().empty());
}

} // namespace
