#include "Platform/foundation/Pasteboard.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

using fnd::MemoryPasteboard;
using fnd::Pasteboard;
using Data = Pasteboard::Data;

TEST(Pasteboard, TypesKeepTheirOrderAndReplacingKeepsThePlace) {
    MemoryPasteboard pasteboard;
    pasteboard.setData("com.example.own", {1, 2});
    pasteboard.setData(fnd::pasteboardType::tiff, {3});
    pasteboard.setData("com.example.own", {4});
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{"com.example.own", "image/tiff"}));
    EXPECT_EQ(pasteboard.data("com.example.own"), Data{4});
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::png), std::nullopt);

    // The reader's preference decides, not the order of writing.
    const std::array<std::string_view, 3> preferred = {fnd::pasteboardType::png, fnd::pasteboardType::tiff,
                                                       "com.example.own"};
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
    pasteboard.setDataProvider(fnd::pasteboardType::png, [&]() -> std::optional<Data> {
        ++calls;
        return Data{9, 8};
    });
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{"image/png"});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::png), (Data{9, 8}));
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::png), (Data{9, 8}));
    EXPECT_EQ(calls, 1);

    // A promise that cannot be kept gives nothing, also when asked again.
    pasteboard.setDataProvider(fnd::pasteboardType::tiff, []() -> std::optional<Data> { return std::nullopt; });
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::tiff), std::nullopt);
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::tiff), std::nullopt);

    // Data written over a promise replaces it; the provider never runs.
    pasteboard.setDataProvider(fnd::pasteboardType::string, [&]() -> std::optional<Data> {
        ++calls;
        return Data{1};
    });
    pasteboard.setData(fnd::pasteboardType::string, {2});
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::string), Data{2});
    EXPECT_EQ(calls, 1);

    // A provider that clears the pasteboard still hands its data to this reader.
    pasteboard.setDataProvider("com.example.own", [&]() -> std::optional<Data> {
        pasteboard.clearContents();
        return Data{7};
    });
    EXPECT_EQ(pasteboard.data("com.example.own"), Data{7});
    EXPECT_TRUE(pasteboard.types().empty());
}

TEST(Pasteboard, GeneralPasteboardCanBeReplacedAndRestored) {
    auto installed = std::make_shared<MemoryPasteboard>();
    Pasteboard::setGeneral(installed);
    EXPECT_EQ(&Pasteboard::general(), installed.get());
    Pasteboard::general().setData(fnd::pasteboardType::string, {'a'});
    EXPECT_EQ(installed->data(fnd::pasteboardType::string), Data{'a'});

    Pasteboard::setGeneral(nullptr);
    EXPECT_NE(&Pasteboard::general(), installed.get());
    EXPECT_TRUE(Pasteboard::general().types().empty());
}

} // namespace
