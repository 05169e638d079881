/*
 * Builds small documents of titled layers, connects them to a real layer panel, and reads the
 * outcome back as lists of titles. The fixture fills the container first and then links document,
 * panel and host. From there model changes reach the panel through the forwarding document, while
 * the panel's requests go to the recording host and its commands. Document and host hold the panel
 * by plain pointer, so building and teardown must follow a fixed order. Errors end up as text in
 * the host's list, where tests can compare them.
 */
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <functional>
#include <stdexcept>

namespace corvalo::test {

std::shared_ptr<qik::Page> RecordingCommands::selectedPage() const { return m_host.selectedPage(); }

std::shared_ptr<qik::PageContainer> RecordingCommands::pageContainer() const { return m_host.pageContainer(); }

// The call is recorded even when no panel is set; only the selection itself is then skipped.
void RecordingCommands::selectItems(const Items& given, bool byExtendingSelection) {
    record("selectItems");
    if (m_host.panel) {
        m_host.panel->selectItems(given, byExtendingSelection);
    }
}

void RecordingCommands::setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) {
    m_host.setMostSelectedItem(item);
}

void RecordingCommands::presentError(std::exception_ptr error) { m_host.presentError(std::move(error)); }

std::exception_ptr RecordingCommands::internalInconsistencyError() const { return m_host.internalInconsistencyError(); }

// The call is recorded either way. Without a selected page the operation does not run, and the
// host lists an "internal inconsistency" error instead.
void RecordingCommands::performPageOperation(const std::function<void(const std::shared_ptr<qik::Page>&)>& operation) {
    record("performPageOperation");
    if (const auto page = selectedPage()) {
        presenting([&] { operation(page); });
    } else {
        presentError(internalInconsistencyError());
    }
}

void RecordingHost::setSelectedPage(const std::shared_ptr<qik::Page>& page) {
    // Stored before the panel is told, so a panel that asks the host for the selected page during
    // setPage gets the new one. The host holds it weakly; the container keeps the page alive.
    selected = page;
    if (panel) {
        panel->setPage(page);
    }
}

std::optional<LayerPanelHost::ViewSettings> RecordingHost::itemViewSettings(const std::string& identifier) const {
    const auto it = viewSettings.find(identifier);
    return it == viewSettings.end() ? std::nullopt : std::optional(it->second);
}

// An exception_ptr can be read only by rethrowing it, so it must not be null. Exceptions not
// derived from std::exception are not caught here and go on to the caller.
void RecordingHost::presentError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        presentedErrors.emplace_back(e.what());
    }
}

std::exception_ptr RecordingHost::internalInconsistencyError() const {
    return std::make_exception_ptr(std::runtime_error("internal inconsistency"));
}

void RecordingHost::insertGroupLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                                      const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) {
    for (const auto& layer : layers) {
        // The index moves up with each layer, which keeps the given order: two layers inserted at
        // 2 land at 2 and 3.
        group->addLayer(layer, index++);
    }
}

std::shared_ptr<qik::ContentLayer> titledLayer(const std::string& title) {
    auto layer = qik::ContentLayer::make();
    // Keeps the title from being registered for undo; the guard ends on return and does not affect
    // what a test does to the layer later.
    fnd::UndoRegistrationOff off(layer->undoManager());
    layer->setTitle(title);
    return layer;
}

std::shared_ptr<qik::GroupLayer> titledGroup(const std::string& title) {
    auto group = qik::GroupLayer::make();
    group->setTitle(title);
    return group;
}

std::shared_ptr<qik::AlphaChannel> titledMask(const std::string& title) {
    auto mask = qik::AlphaChannel::make();
    mask->setTitle(title);
    return mask;
}

// SetUp calls this once, and a test may call it again for another size. The old tester goes before
// the old panel because it watches that panel's model.
void LayerPanelTest::makeDocument(int pages, int layersPerPage) {
    m_tester.reset();
    m_panel.reset();
    container = qik::PageContainer::make();
    document = std::make_shared<ForwardingDocument>();
    {
        fnd::UndoRegistrationOff off(container->undoManager());
        for (int p = 0; p < pages; ++p) {
            auto page = qik::Page::make();
            // The page is guarded through its own undo manager in addition to the container's, so
            // that its size, title and layers leave no steps for a test to undo.
            fnd::UndoRegistrationOff pageOff(page->undoManager());
            page->setSize({16, 12});
            page->setTitle("Page " + std::to_string(p + 1));
            for (int i = 1; i <= layersPerPage; ++i) {
                // Titles start again at "L1" on each page, which is why layer() takes a page
                // index.
                page->rootLayer()->addLayer(titledLayer("L" + std::to_string(i)));
            }
            container->addPage(page);
        }
    }
    // Attached only once the pages are in: the document forwards reports through its panel pointer
    // without a check, and that pointer is null until it is set below.
    container->setDocument(document);
    m_panel = std::make_unique<LayerTableController>(host, nullptr);
    document->panel = m_panel.get();
    host.panel = m_panel.get();
    host.container = container;
    // Watching starts before the container is handed over, so the first filling of the rows is
    // checked too. In Fatal mode a broken model rule ends the test program at once.
    m_tester = std::make_unique<QAbstractItemModelTester>(&m_panel->model(),
                                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_panel->setPageContainer(container);
    host.setSelectedPage(container->count() > 0 ? (*container)[0] : nullptr);
}

void LayerPanelTest::showPanel(int height) {
    m_panel->view().resize(360, height);
    m_panel->view().show();
    // A failed ASSERT leaves this function only; the calling test is marked as failed but runs on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_panel->view()));
}

LayerTableImageLayerCellView& LayerPanelTest::cell(const qik::ImageLayer& layer) const {
    // The row's index may stand in another column, while the cell widget sits in the outline
    // column.
    auto* widget = outline().indexWidget(row(layer).siblingAtColumn(LayerTableModel::outlineColumn));
    auto* found = dynamic_cast<LayerTableImageLayerCellView*>(widget);
    EXPECT_NE(found, nullptr);
    return *found;
}

void drainPanelEvents(int cycles) {
    // Handling one event may post another, so a single pass might not reach the end of such a
    // chain.
    for (int i = 0; i < cycles; ++i) {
        QCoreApplication::processEvents();
    }
}

void hoverWidget(QWidget& widget, bool inside) {
    if (inside) {
        // Sent straight to the widget without moving the real pointer; sendEvent returns after the
        // widget has handled it, so its hover state can be checked at once.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
}

void LayerPanelTest::TearDown() {
    // The tester goes before the model it watches, and both plain pointers to the panel are
    // cleared before the panel is destroyed.
    m_tester.reset();
    host.panel = nullptr;
    if (document) {
        document->panel = nullptr;
    }
    // The document no longer has a panel to forward to, so the container must stop reporting to it
    // before anything else changes.
    container->setDocument(nullptr);
    // The modifiers the application reports as held are those of the last input event a
    // window took from the system: a test's last click with Control would otherwise stay held
    // for the next test's menu items, which read them as they are chosen. An event sent here
    // does not count, nor does a move outside every window or one to where the pointer already
    // is (the same point in the last test): it goes out, then into the panel's window as the
    // system's would, before the pointer leaves below.
    if (QWindow* window = m_panel ? m_panel->view().window()->windowHandle() : nullptr) {
        QTest::mouseMove(window, QPoint(-10000, -10000));
        QTest::mouseMove(window, QPoint(1, 1));
    }
    // The panel has to live until here, since its window takes the pointer moves above.
    m_panel.reset();
    // The pointer the rows remember for their hover states leaves with the test, so the
    // next test's rows do not start hovered.
    QMouseEvent move(QEvent::MouseMove, QPointF(), QPointF(-10000, -10000), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(qApp, &move);
    QCursor::setPos(-10000, -10000);
}

std::shared_ptr<qik::Page> LayerPanelTest::page(int index) const { return (*container)[index]; }

std::shared_ptr<qik::ImageLayer> LayerPanelTest::layer(const std::string& title, int pageIndex) const {
    // Searches depth first in layer order, testing a group's own title before its children. If a
    // title occurs twice the first match wins; untitled layers and the root itself never match,
    // and a title not found gives null. It is a std::function because a plain lambda cannot call
    // itself by name.
    std::function<std::shared_ptr<qik::ImageLayer>(const qik::GroupLayer&)> find =
        [&](const qik::GroupLayer& group) -> std::shared_ptr<qik::ImageLayer> {
        for (const auto& each : group.layers()) {
            if (each->title() && *each->title() == title) {
                return each;
            }
            if (const auto* child = dynamic_cast<const qik::GroupLayer*>(each.get())) {
                if (auto found = find(*child)) {
                    return found;
                }
            }
        }
        return nullptr;
    };
    return find(*page(pageIndex)->rootLayer());
}

// Lists direct children only, and asks the model rather than the view, so whether a row is
// unfolded makes no difference.
std::vector<std::string> LayerPanelTest::titles(const LayerTableItem& parent) const {
    std::vector<std::string> out;
    const QModelIndex index = model().indexOfItem(parent);
    for (int r = 0; r < model().rowCount(index); ++r) {
        out.push_back(model().index(r, LayerTableModel::outlineColumn, index).data().toString().toStdString());
    }
    return out;
}

std::vector<std::string> LayerPanelTest::selectedTitles() const {
    std::vector<std::string> out;
    // The order is the one selectedItems() gives; nothing is sorted here.
    for (const auto& item : m_panel->selectedItems()) {
        const QModelIndex index = model().indexOfObject(*item).siblingAtColumn(LayerTableModel::outlineColumn);
        out.push_back(index.data().toString().toStdString());
    }
    return out;
}

// Reads the layers themselves and not the panel's rows, so a test can compare both sides after a
// move. An untitled layer gives an empty string.
std::vector<std::string> LayerPanelTest::modelTitles(const qik::GroupLayer& group) {
    std::vector<std::string> out;
    for (const auto& each : group.layers()) {
        out.push_back(each->title().value_or(""));
    }
    return out;
}

std::string LayerPanelTest::lastUndoName(int pageIndex) const {
    auto* undo = page(pageIndex)->undoManager();
    // Must come before the name is read. It also changes state: edits made before and after this
    // call do not share an undo step.
    undo->runLoopCycle();
    return undo->undoActionName();
}

} // namespace corvalo::test
