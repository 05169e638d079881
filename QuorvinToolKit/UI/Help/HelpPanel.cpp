/*
 * Builds a help view of a movie above a text and fills both from files in the main bundle. Setting
 * the identifier looks up the two separately, hands the movie to the player, and loads the text
 * into a browser that tells the layout its height for a given width. Afterwards the placeholders
 * in the loaded document are swapped for pictures drawn here. Setting the same identifier again
 * reads the files again.
 */
#include "QuorvinToolKit/UI/Help/HelpPanel.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "QuorvinToolKit/UI/Details/DetailBox.hpp"
#include "QuorvinToolKit/UI/Help/HelpMoviePlayer.hpp"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

namespace qtk::ui {

namespace {

namespace fs = std::filesystem;

constexpr int sideInset = 20;
constexpr std::string_view clickSymbol = "cursorarrow.click";
constexpr std::string_view motionClickSymbol = "cursorarrow.motionlines.click";

// The pointer pictures that stand in for the placeholders, drawn at the text's size.
QImage pointerSymbol(bool motionLines, const QColor& color, int size) {
    const qreal scale = 2; // sharp on high-density screens
    // The shapes are laid out on a grid 16 units high, 19 wide with motion lines and 15 without.
    // At size 16 the image is 38 x 32 or 30 x 32 pixels, and the pixel ratio of 2 lets the painter
    // work in points.
    const qreal width = size * (motionLines ? 19.0 : 15.0) / 16.0;
    QImage image(static_cast<int>(width * scale), static_cast<int>(size * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 16.0;
    // With motion lines the arrow shifts from 2 to 7 units, which frees the left side for them;
    // they end half a unit before x0.
    const qreal x0 = motionLines ? 7 * s : 2 * s;
    QPainterPath arrow;
    arrow.moveTo(x0 + 2 * s, 3 * s);
    arrow.lineTo(x0 + 2 * s, 14 * s);
    arrow.lineTo(x0 + 5 * s, 11 * s);
    arrow.lineTo(x0 + 7.5 * s, 15.5 * s);
    arrow.lineTo(x0 + 9 * s, 14.7 * s);
    arrow.lineTo(x0 + 6.7 * s, 10.3 * s);
    arrow.lineTo(x0 + 10.5 * s, 10.3 * s);
    arrow.closeSubpath();
    painter.fillPath(arrow, color);
    QPen pen(color, 1.2 * s, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Click marks around the tip.
    painter.drawLine(QPointF(x0 + 2 * s, 0.5 * s), QPointF(x0 + 2 * s, 1.5 * s));
    painter.drawLine(QPointF(x0 - 0.8 * s, 1.6 * s), QPointF(x0 + 0.2 * s, 2.4 * s));
    painter.drawLine(QPointF(x0 + 4.8 * s, 1.6 * s), QPointF(x0 + 3.8 * s, 2.4 * s));
    if (motionLines) {
        for (int i = 0; i < 3; ++i) {
            // Gives heights of 7, 9.5 and 12 units, each line starting one unit further right than
            // the one above.
            const qreal y = (7 + 2.5 * i) * s;
            painter.drawLine(QPointF(1 * s + i * s, y), QPointF(x0 - 0.5 * s, y));
        }
    }
    return image;
}

std::optional<fs::path> resource(const fnd::Bundle& bundle, const std::string& name,
                                 std::initializer_list<std::string_view> extensions) {
    // The order of the extensions is the order of preference: with both an mp4 and a mov present,
    // the mp4 is taken.
    for (const std::string_view extension : extensions) {
        if (auto url = bundle.urlForResource(name, extension)) {
            return url;
        }
    }
    return std::nullopt;
}

} // namespace

HelpTextView::HelpTextView(QWidget* parent) : QTextBrowser(parent) {
    setFrameShape(QFrame::NoFrame);
    setReadOnly(true);
    setOpenExternalLinks(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet("QTextBrowser { background: transparent; }");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The layout keeps the height it last asked for, so a change of text must make it ask
    // heightForWidth again.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
}

int HelpTextView::heightForWidth(int width) const {
    // Measures on a clone, because setting the text width on the shown document would lay it out
    // anew in the middle of a size query. The height is rounded up, 100.2 to 101, so the last line
    // is not cut.
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setTextWidth(width);
    return static_cast<int>(std::ceil(measure->size().height())) + 2 * frameWidth();
}

QSize HelpTextView::sizeHint() const { return {320, heightForWidth(320)}; }

HelpPanel::HelpPanel(QWidget* parent) : QWidget(parent) { setUpSubviews(); }

std::string HelpPanel::motionClickPlaceholder() {
    std::string placeholder(clickPlaceholder);
    placeholder[1] = 'm';
    return placeholder;
}

void HelpPanel::setUpSubviews() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new DetailBox(this, DetailBox::Style::lined);
    outer->addWidget(box);
    auto* stack = new QVBoxLayout(box);
    // Read before any change, so that sideInset adds to the style's own margins: a default of 9
    // becomes 29.
    const QMargins defaults = stack->contentsMargins();
    stack->setContentsMargins(defaults.left(), 20, defaults.right(), 20);
    m_ui.movieView = new HelpMoviePlayer(box);
    m_ui.movieView->resize(320, 240);
    QSizePolicy moviePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    moviePolicy.setHeightForWidth(true);
    m_ui.movieView->setSizePolicy(moviePolicy);
    stack->addWidget(m_ui.movieView);
    m_ui.helpTextView = new HelpTextView(box);
    stack->addWidget(m_ui.helpTextView);
    stack->addStretch(1);
    for (QWidget* child : {static_cast<QWidget*>(m_ui.movieView), static_cast<QWidget*>(m_ui.helpTextView)}) {
        stack->setAlignment(child, Qt::AlignTop);
        child->setContentsMargins(0, 0, 0, 0);
    }
    // Movie and text stand 20 points in from the box's sides.
    stack->setContentsMargins(defaults.left() + sideInset, 20, defaults.right() + sideInset, 20);
}

void HelpPanel::setHelpIdentifier(std::optional<std::string> identifier) {
    m_helpIdentifier = std::move(identifier);
    loadHelpContent();
}

void HelpPanel::loadHelpContent() {
    // Clearing the identifier leaves the last movie and text in place.
    if (!m_helpIdentifier) {
        return;
    }
    const auto bundle = fnd::Bundle::main();
    if (!bundle) {
        return;
    }
    const std::string name = "HelpPanel." + *m_helpIdentifier;
    if (const auto movie = resource(*bundle, name, {"mp4", "mov"})) {
        m_ui.movieView->setUrl(*movie);
        m_ui.movieView->show();
    } else {
        m_ui.movieView->hide();
    }

    // A page, else a package folder with the page beside its images.
    auto text = resource(*bundle, name, {"html"});
    if (!text) {
        text = bundle->urlForResource("index", "html", name + ".htmld");
    }
    if (!text) {
        return;
    }
    // Either the folder the page lies in or the package folder itself, so relative images resolve
    // the same way for both forms.
    const fs::path folder = text->parent_path();
    QFile file(QString::fromStdString(text->string()));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QString html = QString::fromUtf8(file.readAll());
    // readAll does not report a failure itself; without this check a text cut short by a read
    // error would replace the one shown.
    if (file.error() != QFileDevice::NoError) {
        return;
    }
    QTextDocument* document = m_ui.helpTextView->document();
    m_ui.helpTextView->setSearchPaths({QString::fromStdString(folder.string())});
    // The closing slash marks the path as a folder; without it relative links would resolve
    // against its parent.
    document->setBaseUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string()) + "/"));
    m_ui.helpTextView->setHtml(html);

    // The pictures take the line height and text colour of this moment; a later font or palette
    // change reaches them with the next load.
    const int size = QFontMetrics(m_ui.helpTextView->font()).height();
    const QColor color = m_ui.helpTextView->palette().color(QPalette::Text);
    const std::pair<std::string, std::string_view> placeholders[] = {{std::string(clickPlaceholder), clickSymbol},
                                                                     {motionClickPlaceholder(), motionClickSymbol}};
    for (const auto& [placeholder, symbol] : placeholders) {
        const QUrl url(QString("qtk-symbol:") + QString::fromUtf8(symbol.data(), symbol.size()));
        // Registered before the insertions and under the same url that insertImage names, so the
        // document finds the picture when it lays out the text.
        document->addResource(QTextDocument::ImageResource, url,
                              pointerSymbol(symbol == motionClickSymbol, color, size));
        QTextCursor found = document->find(QString::fromStdString(placeholder));
        while (!found.isNull()) {
            // Replaces the selected placeholder and leaves the cursor behind the picture, where
            // the next search begins; a null cursor ends the loop.
            found.insertImage(url.toString());
            found = document->find(QString::fromStdString(placeholder), found);
        }
    }
    m_ui.helpTextView->updateGeometry();
}

} // namespace qtk::ui
