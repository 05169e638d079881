/*
 * Gives widget tests a private application environment, ways to let Qt's event loop run, and
 * layout checks that report faults as text. The environment redirects the per-user folders before
 * creating the QApplication and takes everything down in reverse. The layout checks walk the
 * widget tree, collect every fault in one list and turn it into a GoogleTest result, with a
 * heading line followed by one line per fault. faultsAllName() reads that format back, so the two
 * have to change together.
 */
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/ui/MainQueueBridge.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace ui::test {

namespace fs = std::filesystem;

namespace {

// The file name the program was started with (glibc keeps it for us).
std::string programName() { return program_invocation_short_name; }

// The handler that was active before the filter went in; messages the filter lets through are
// passed on to it.
QtMessageHandler g_nextMessageHandler = nullptr;

// The offscreen platform notes every window it cannot raise, size-hint or give the keyboard:
// hundreds of lines a program, which bury a failure's own output.
void dropOffscreenPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    g_nextMessageHandler(type, context, message);
}

// Creates the QApplication in SetUp(), which GoogleTest runs before the first test, and not while
// static objects are being initialised. GoogleTest owns the registered environment and deletes it.
class ApplicationEnvironment final : public ::testing::Environment {
public:
    explicit ApplicationEnvironment(MainQueue mainQueue) : m_mainQueue(mainQueue) {}

    void SetUp() override {
        // This call has to come before TMPDIR changes: the first call reads the system's temporary
        // folder and the result is kept, so later calls still name the same root.
        const fs::path& root = temporaryRoot();
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        // The system's temporary folder is shared with every other test program, shards of
        // this one included: per-user folders made inside it would collide.
        fs::create_directories(root / "tmp");
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        // The main bundle and the folder variables are in place before the QApplication is
        // constructed, so code that runs during its construction already sees them.
        fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(
            fnd::plist::Dictionary{{std::string(fnd::bundleIdentifierKey), "com.quorvin-it." + m_name}},
            std::vector<fs::path>{}));
        g_nextMessageHandler = qInstallMessageHandler(dropOffscreenPlatformNotes);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        if (m_mainQueue == MainQueue::bridged) {
            m_bridge = installMainQueueBridge();
        }
    }
    void TearDown() override {
        // The bridge goes first, while the application that its receiver belongs to still exists.
        // The folder goes last, after the application can no longer write to it.
        m_bridge.reset();
        m_app.reset();
        // With an error code, a folder that cannot be removed does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(temporaryRoot(), ec);
    }

private:
    MainQueue m_mainQueue;
    // QApplication keeps argc and argv for its lifetime.
    std::string m_name = programName();
    int m_argc = 1;
    // Points into m_name, which therefore has to be declared earlier and must not be reassigned
    // while the application lives.
    char* m_argv[2] = {m_name.data(), nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<MainQueueBridge> m_bridge;
};

} // namespace

bool addApplicationEnvironment(MainQueue mainQueue) {
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment(mainQueue));
    // The constant result lets a caller register the environment from a variable's initialiser.
    return true;
}

const fs::path& temporaryRoot() {
    static const fs::path root = [] {
        // The process id keeps simultaneous runs of one program apart, such as its shards.
        fs::path path = fs::temp_directory_path() / (programName() + "-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return root;
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() >= timeout.count()) {
            // One last look after the time is up, so a condition met during the final round of
            // events still counts.
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Outside a running loop, deleteLater() waits for an explicit send.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Yields the processor, so work on other threads can progress and the loop does not spin.
        QTest::qSleep(1);
    }
    return true;
}

// qWait() keeps processing events, so timers and queued work go on during the wait.
void runFor(std::chrono::milliseconds duration) { QTest::qWait(static_cast<int>(duration.count())); }

void settle() {
    // Handling one event may post others, as when a resize triggers a new layout, so several short
    // rounds are run.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(2);
    }
}

fs::path saveScreenshot(QWidget& widget, const QString& name) {
    // Kept beside the executable, not under temporaryRoot(), so the pictures outlast TearDown().
    const fs::path folder = fnd::Bundle::executableFolder() / "Screenshots";
    fs::create_directories(folder);
    const fs::path file = folder / (name.toStdString() + ".png");
    widget.grab().save(QString::fromStdString(file.string()));
    return file;
}

namespace {

// Names a widget for a fault line by its class plus the first of these that is not empty: object
// name, label text, button text. A QLabel with the object name title reads QLabel 'title',
// whatever its text.
std::string describeWidget(const QWidget& w) {
    std::string name = w.metaObject()->className();
    if (!w.objectName().isEmpty()) {
        name += " '" + w.objectName().toStdString() + "'";
    } else if (const auto* label = qobject_cast<const QLabel*>(&w); label && !label->text().isEmpty()) {
        name += " \"" + label->text().toStdString() + "\"";
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&w); button && !button->text().isEmpty()) {
        name += " \"" + button->text().toStdString() + "\"";
    }
    return name;
}

std::string describeRect(const QRect& r) {
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + " x " +
           std::to_string(r.height()) + ")";
}

bool isUniform(const QImage& image) {
    // A null image has no pixel to compare with, and counts as flat because nothing was drawn.
    if (image.isNull()) {
        return true;
    }
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

// The scroll area whose viewport is this widget, if any.
const QAbstractScrollArea* scrollAreaOfViewport(const QWidget& w) {
    // Scroll bar containers are children of the area too, so the parent's type alone does not
    // prove that this is the viewport.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w.parentWidget());
    return area && area->viewport() == &w ? area : nullptr;
}

// Parts that Qt places over or outside their parent by design: a scroll area's corner and
// scroll bar containers, the private children of its own complex widgets, and the size grip
// drawn over a dialog's corner.
bool isQtInternal(const QWidget& w) {
    const QString name = w.objectName();
    return name.startsWith(QLatin1String("qt_")) || qobject_cast<const QScrollBar*>(&w) != nullptr ||
           qobject_cast<const QSizeGrip*>(&w) != nullptr;
}

// Qt's own file dialog lists files and places in columns the user sizes; their rows are
// Qt's, not the panel's.
bool isQtFileList(const QAbstractItemView& view) {
    // QSidebar is a private Qt class without a public header, so it can be recognised only by its
    // class name.
    return qobject_cast<const QFileSystemModel*>(view.model()) != nullptr ||
           std::string_view(view.metaObject()->className()) == "QSidebar";
}

// Adds a fault for text that its widget cannot show in full: labels, buttons, and the visible
// cells of item views. It looks at this one widget only; checkChildren() does the descent.
void checkText(const QWidget& w, std::vector<std::string>& faults) {
    if (const auto* label = qobject_cast<const QLabel*>(&w); label && !label->text().isEmpty()) {
        // A wrapping label adapts to its width, so only its height can fall short: text that needs
        // 48 px at the present width is cut off in a label 40 px high. Without wrapping, the width
        // is compared with the size hint and the height with a single line of the font.
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height()) {
                faults.push_back(describeWidget(w) + " wraps to " + std::to_string(needed) + " px but is " +
                                 std::to_string(label->height()) + " px high");
            }
        } else if (label->width() < label->minimumSizeHint().width() ||
                   label->height() < label->fontMetrics().height()) {
            faults.push_back(describeWidget(w) + " needs " + std::to_string(label->minimumSizeHint().width()) +
                             " px for its text but is " + describeRect(label->geometry()));
        }
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w); button && !button->text().isEmpty()) {
        if (button->width() < button->minimumSizeHint().width()) {
            faults.push_back(describeWidget(w) + " needs " + std::to_string(button->minimumSizeHint().width()) +
                             " px for its text but is " + std::to_string(button->width()) + " px wide");
        }
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(&w); view && view->model() && !isQtFileList(*view)) {
        const QRect visible = view->viewport()->rect();
        const auto* model = view->model();
        // A std::function, because the lambda calls itself to descend into child rows and needs a
        // name to do so.
        std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                for (int column = 0; column < model->columnCount(parent); ++column) {
                    const QModelIndex index = model->index(row, column, parent);
                    const QRect rect = view->visualRect(index);
                    // Hidden or collapsed cells have an empty rectangle, and cells scrolled out of
                    // view cannot be judged. A cell with its own widget is left to
                    // checkChildren(), which meets that widget as a child of the viewport.
                    if (rect.isEmpty() || !rect.intersects(visible) || view->indexWidget(index)) {
                        continue;
                    }
                    const QString text = index.data(Qt::DisplayRole).toString();
                    if (text.isEmpty()) {
                        continue;
                    }
                    // The view's own way to fill an option is protected, so the properties that
                    // affect the size are copied by hand.
                    QStyleOptionViewItem option;
                    option.initFrom(view);
                    option.rect = rect;
                    option.font = view->font();
                    option.fontMetrics = view->fontMetrics();
                    // A view without an icon size of its own is measured with 16 x 16.
                    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
                    if (const auto* list = qobject_cast<const QListView*>(view);
                        list && list->viewMode() == QListView::IconMode) {
                        // Icon views put the text below the picture, not beside it.
                        option.decorationPosition = QStyleOptionViewItem::Top;
                        option.displayAlignment = Qt::AlignHCenter | Qt::AlignBottom;
                    }
                    // Asking the delegate includes the icon and margins it adds around the text,
                    // which font metrics alone would miss.
                    const int needed = view->itemDelegateForIndex(index)->sizeHint(option, index).width();
                    // A row running past the viewport's right edge is cut off there too.
                    const int shown = std::min(rect.right(), visible.right()) - rect.left() + 1;
                    if (shown < needed) {
                        faults.push_back(describeWidget(w) + " row \"" + text.toStdString() + "\" needs " +
                                         std::to_string(needed) + " px but shows " + std::to_string(shown));
                    }
                }
                // Child rows hang from column 0, as is the convention in Qt models. The descent
                // happens even when the parent's own cells were skipped above.
                rows(model->index(row, 0, parent));
            }
        };
        rows(view->rootIndex());
    }
}

// Walks the tree depth first, checking each visible child's text, its place within the parent, and
// then its overlap with siblings. The root is passed down unchanged because visibility is judged
// relative to it, which works even if the root itself is not shown.
void checkChildren(const QWidget& root, const QWidget& parent, std::vector<std::string>& faults) {
    std::vector<const QWidget*> shown;
    for (const QObject* object : parent.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        // A child that is a window has its geometry in screen coordinates, so comparing it with
        // the parent would mean nothing.
        if (!child || child->isWindow() || !child->isVisibleTo(&root)) {
            continue;
        }
        // Text and descendants are checked before Qt's internal parts are skipped: those parts are
        // excused from the placement rules, but what they contain is not.
        checkText(*child, faults);
        checkChildren(root, *child, faults);
        if (isQtInternal(*child)) {
            continue;
        }
        shown.push_back(child);
        const QRect geometry = child->geometry();
        if (const auto* area = scrollAreaOfViewport(parent)) {
            // Scrolled content may run below the viewport, not beside it (the canvas, which
            // scrolls the page both ways, aside).
            if (geometry.width() > parent.width() && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOn &&
                child->objectName() != QLatin1String("canvasView")) {
                faults.push_back(describeWidget(*child) + " is " + std::to_string(geometry.width()) +
                                 " px wide in a viewport of " + std::to_string(parent.width()));
            }
        } else if (!parent.rect().contains(geometry)) {
            faults.push_back(describeWidget(*child) + " at " + describeRect(geometry) + " leaves its parent " +
                             describeWidget(parent) + " of " + describeRect(parent.rect()));
        }
    }
    // Siblings share their parent's coordinates, so their rectangles can be intersected directly.
    // Starting at i + 1 reports each pair once, and widgets that merely touch give an empty
    // intersection.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QRect overlap = shown[i]->geometry().intersected(shown[j]->geometry());
            if (!overlap.isEmpty()) {
                faults.push_back(describeWidget(*shown[i]) + " and " + describeWidget(*shown[j]) + " overlap by " +
                                 describeRect(overlap) + " in " + describeWidget(parent));
            }
        }
    }
}

} // namespace

bool faultsAllName(const ::testing::AssertionResult& result, std::string_view text) {
    // The braces select the overload that takes a list; plain text would make this function call
    // itself without end.
    return faultsAllName(result, {text});
}

bool faultsAllName(const ::testing::AssertionResult& result, std::initializer_list<std::string_view> texts) {
    // A successful result carries no faults, so there is nothing that could name the text.
    if (result) {
        return false;
    }
    std::istringstream lines(result.message());
    std::string line;
    std::getline(lines, line); // the screenshot's name
    bool any = false;
    // Each line must contain at least one of the texts. A fault whose description holds a line
    // break is read as several lines, and each of them has to match.
    while (std::getline(lines, line)) {
        if (std::none_of(texts.begin(), texts.end(),
                         [&](std::string_view text) { return line.find(text) != std::string::npos; })) {
            return false;
        }
        any = true;
    }
    // Stays false for a failure that consists of the heading alone, so an empty list does not pass
    // as a match.
    return any;
}

::testing::AssertionResult screenshotLooksRight(QWidget& widget, const QString& name) {
    // The picture is saved before any check, so it is there to look at when the result is a
    // failure.
    const fs::path file = saveScreenshot(widget, name);
    std::vector<std::string> faults;
    if (!fs::exists(file)) {
        faults.push_back("no screenshot was written");
    }
    if (isUniform(widget.grab().toImage())) {
        faults.push_back("the screenshot is one flat colour");
    }
    // checkChildren() looks only at the children of the widget it is given, so the root's own text
    // is checked here.
    checkText(widget, faults);
    checkChildren(widget, widget, faults);
    if (faults.empty()) {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream out;
    out << name.toStdString() << ":";
    for (const std::string& fault : faults) {
        out << "\n  " << fault;
    }
    return ::testing::AssertionFailure() << out.str();
}

::testing::AssertionResult paneFitsSidebar(QWidget& pane, int sidebarWidth) {
    // Events run while the pane is away from its parent. If the parent is destroyed meanwhile, the
    // QPointer becomes null and the pane is handed back without one.
    QPointer<QWidget> formerParent = pane.parentWidget();
    const bool wasHidden = pane.isHidden();
    const Qt::WindowFlags formerFlags = pane.windowFlags();
    auto area = std::make_unique<QScrollArea>();
    area->setFrameShape(QFrame::NoFrame);
    // The pane then follows the viewport's width down to its own minimum, so a pane that is too
    // wide reveals itself by overflowing.
    area->setWidgetResizable(true);
    area->resize(sidebarWidth, 640);
    area->setWidget(&pane);
    pane.show();
    area->show();
    settle();

    std::vector<std::string> faults;
    const QWidget& viewport = *area->viewport();
    // Measured from the viewport, not from sidebarWidth, because a vertical scroll bar may take
    // some of the width.
    const int visible = viewport.width();
    // The hint comes from the pane's layout and the other value from an explicit setting; the
    // larger is the one that has to fit.
    const int minimum = std::max(pane.minimumSizeHint().width(), pane.minimumWidth());
    if (minimum > visible) {
        faults.push_back("the pane needs " + std::to_string(minimum) + " pixels of a visible " +
                         std::to_string(visible));
    }
    if (area->horizontalScrollBar()->maximum() > 0) {
        faults.push_back("a horizontal scroll bar shows (" + std::to_string(area->horizontalScrollBar()->maximum()) +
                         " pixels out of sight)");
    }
    for (const QWidget* w : pane.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&pane) || w->size().isEmpty() || isQtInternal(*w) || w->isWindow()) {
            continue;
        }
        // Nested widgets have positions relative to their own parents, so each is mapped to the
        // viewport before the comparison.
        const QRect at(w->mapTo(&viewport, QPoint(0, 0)), w->size());
        // right() is the last pixel covered: with 240 visible pixels, 239 still fits and 240 is
        // outside.
        if (at.left() < 0 || at.right() >= visible) {
            faults.push_back(describeWidget(*w) + " at " + describeRect(at) + " lies outside the visible " +
                             std::to_string(visible) + " pixels");
        }
    }

    // Hand the pane back: the scroll area must not delete it.
    (void)area->takeWidget();
    pane.setParent(formerParent, formerFlags);
    // Changing the parent hides a widget, so the former visibility is restored after setParent(),
    // not before.
    pane.setHidden(wasHidden);
    if (faults.empty()) {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream out;
    out << "at a sidebar " << sidebarWidth << " pixels wide:";
    for (const std::string& fault : faults) {
        out << "\n  " << fault;
    }
    return ::testing::AssertionFailure() << out.str();
}

} // namespace ui::test
