// The page's picture as the window shows and prints it.
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/PagePicture.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include <QImage>

namespace corvalo::test {
namespace {

class PagePictureTest : public AppTest {};

TEST_F(PagePictureTest, ShowsTheFileUprightAndScalesLargePagesDown) {
    // Red grows to the right, green downwards: the top-left corner is black.
    QImage gradient(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y) {
        for (int x = 0; x < gradient.width(); ++x) {
            gradient.setPixelColor(x, y, QColor(x * 4, y * 8, 0));
        }
    }
    const auto file = folder() / "Gradient.png";
    ASSERT_TRUE(gradient.save(QString::fromStdString(file.string())));
    auto document = controller().openDocument(file);
    ASSERT_TRUE(document);
    const QImage& shown = document->windowControllers()[0]->shownPicture();
    ASSERT_EQ(shown.size(), QSize(64, 32));
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    };
    // The window shows the page's published picture, which its cache renders off the main thread.
    EXPECT_TRUE(waitUntil([&] { return near(shown.pixelColor(63, 31), QColor(252, 248, 0)); }));
    EXPECT_TRUE(near(shown.pixelColor(0, 0), QColor(0, 0, 0))) << shown.pixelColor(0, 0).name().toStdString();
    EXPECT_TRUE(near(shown.pixelColor(63, 0), QColor(252, 0, 0))) << shown.pixelColor(63, 0).name().toStdString();
    EXPECT_TRUE(near(shown.pixelColor(0, 31), QColor(0, 248, 0))) << shown.pixelColor(0, 31).name().toStdString();

    const QImage small = pagePicture(*(*document->pageContainer())[0], 16);
    EXPECT_EQ(small.size(), QSize(16, 8));
    EXPECT_TRUE(pagePicture(*(*document->pageContainer())[0], 0).isNull());
}

} // namespace
} // namespace corvalo::test
