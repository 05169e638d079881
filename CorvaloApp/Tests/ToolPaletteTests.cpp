// The tool palette: the selected tool's mark and icon colours, a press selecting the tool
// and closing, and the tool's own icon left untouched.
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/WindowPanels/ToolPalette.hpp"

#include <QTest>

namespace corvalo::test {
namespace {

// Builds palettes over a fake group of three tools with flat coloured icons, then checks the
// marks, the icon colours and what a press sends back. Tests set the group's list and index before
// constructing a palette, and build a new one to see a changed group. A press reaches the group by
// tool name; the fake only records it and keeps its own index, so a mark that moves is the
// palette's doing. Colours are sampled at pixel (8, 8), inside the icon's square, and transparency
// at (1, 1), outside it.
class FakeTool final : public PaletteTool {
public:
    FakeTool(std::string name, QColor color) : m_name(std::move(name)), m_icon(16, 16, QImage::Format_ARGB32) {
        // A QImage built from a size holds uninitialised pixels, so the border must be cleared
        // before it can be tested as transparent.
        m_icon.fill(Qt::transparent);
        // Pixels 4 to 11 each way: an opaque 8 by 8 square with a transparent border 4 wide.
        for (int y = 4; y < 12; ++y) {
            for (int x = 4; x < 12; ++x) {
                m_icon.setPixelColor(x, y, color);
            }
        }
    }
    std::string name() const override { return m_name; }
    std::string localizedName() const override { return m_name + " Tool"; }
    std::optional<QImage> icon() const override { return m_icon; }
    const QImage& ownIcon() const { return m_icon; }

private:
    std::string m_name;
    QImage m_icon;
};

class FakeGroup final : public PaletteToolGroup {
public:
    std::vector<std::shared_ptr<PaletteTool>> list;
    // Not checked against the list, so a test can set an index that no tool has.
    std::int64_t selected = 0;
    std::vector<std::string> selections;
    std::vector<std::shared_ptr<PaletteTool>> tools() const override { return list; }
    std::int64_t selectedToolIndex() const override { return selected; }
    void selectToolByName(std::string_view name) override { selections.emplace_back(name); }
};

class ToolPaletteTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        for (const auto& [name, color] : {std::pair{"Brush", QColor(Qt::red)}, std::pair{"Pencil", QColor(Qt::green)},
                                          std::pair{"Eraser", QColor(Qt::blue)}}) {
            auto tool = std::make_shared<FakeTool>(name, color);
            // The same object goes into both lists: this one keeps the concrete type, which
            // ownIcon() needs, while the group sees only the PaletteTool base.
            fakes.push_back(tool);
            group->list.push_back(tool);
        }
    }
    // Which items are marked, and whether each icon has its own colour at its centre.
    static std::vector<bool> marks(const ToolSelectionViewController& palette) {
        std::vector<bool> result;
        for (const auto* item : palette.items()) {
            result.push_back(item->isSelected());
        }
        return result;
    }
    static bool ownColours(const ToolSelectionItem& item, const FakeTool& tool) {
        return item.shownIcon().pixelColor(8, 8) == tool.ownIcon().pixelColor(8, 8);
    }

    std::shared_ptr<FakeGroup> group = std::make_shared<FakeGroup>();
    std::vector<std::shared_ptr<FakeTool>> fakes;
};

TEST_F(ToolPaletteTest, OnlyTheSelectedToolIsMarkedInItsOwnColours) {
    group->selected = 1;
    ToolSelectionViewController palette(group);
    ASSERT_EQ(palette.items().size(), 3U);
    EXPECT_EQ(marks(palette), (std::vector{false, true, false}));
    // The outer name is the controller under test, the inner call is QWidget's colour palette.
    const QColor text = palette.palette().color(QPalette::WindowText);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& item = *palette.items()[i];
        EXPECT_EQ(item.shownName().toStdString(), fakes[i]->name() + " Tool");
        EXPECT_EQ(ownColours(item, *fakes[i]), i == 1) << i;
        if (i != 1) {
            // rgb() leaves alpha out, so a text colour with some transparency would still match.
            EXPECT_EQ(item.shownIcon().pixelColor(8, 8).rgb(), text.rgb()) << "a template in the text colour";
            EXPECT_EQ(item.shownIcon().pixelColor(1, 1).alpha(), 0) << "its transparent parts stay so";
        }
    }
    // The tools' icons are as they were.
    EXPECT_EQ(fakes[0]->ownIcon().pixelColor(8, 8), QColor(Qt::red));

    // With three tools the valid indexes are 0 to 2; 5 marks nothing and still leaves three items.
    group->selected = 5;
    ToolSelectionViewController outside(group);
    EXPECT_EQ(marks(outside), (std::vector{false, false, false}));
    group->list.clear();
    ToolSelectionViewController empty(group);
    EXPECT_TRUE(empty.items().empty());
}

TEST_F(ToolPaletteTest, APressSelectsTheToolAndCloses) {
    ToolSelectionViewController palette(group);
    palette.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette));
    // A press with no release: selecting and closing must not wait for the button to come up.
    QTest::mousePress(palette.items()[2], Qt::LeftButton);
    EXPECT_EQ(group->selections, (std::vector<std::string>{"Eraser"}));
    // The fake's index is still 0, so this mark cannot have been read back from the group.
    EXPECT_EQ(marks(palette), (std::vector{false, false, true}));
    EXPECT_TRUE(ownColours(*palette.items()[2], *fakes[2]));
    // Brush, at index 0, was the selected tool when the palette was built, so it must have lost
    // its own colours to the press.
    EXPECT_FALSE(ownColours(*palette.items()[0], *fakes[0]));
    EXPECT_FALSE(palette.isVisible());

    // The selected item again: selected again, and closed.
    palette.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette));
    QTest::mousePress(palette.items()[2], Qt::LeftButton);
    // The palette does not filter out a press on the item already marked; the group hears of it a
    // second time.
    EXPECT_EQ(group->selections, (std::vector<std::string>{"Eraser", "Eraser"}));
    EXPECT_EQ(marks(palette), (std::vector{false, false, true}));
    EXPECT_FALSE(palette.isVisible());
}

} // namespace
} // namespace corvalo::test
