#include "QuorvinImageKit/UI/Patterns/PatternButton.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include <QListView>
#include <QPainter>
#include <QStandardItemModel>

namespace qik::ui {

namespace {

// Index paths live in the items: header rows carry none.
constexpr int kSectionRole = Qt::UserRole + 1;
constexpr int kItemRole = Qt::UserRole + 2;

} // namespace

QImage patternPicture(const Pattern& pattern, int side) {
    QImage picture(side, side, QImage::Format_RGBA8888_Premultiplied);
    const ci::Image tiled = pattern.image().cropped({0, 0, static_cast<double>(side), static_cast<double>(side)});
    static const ci::Context context;
    const double s = static_cast<double>(side);
    context.render(tiled, {0, 0, s, s},
                   ci::RenderDestination::memory(picture.bits(), side, side,
                                                 static_cast<std::size_t>(picture.bytesPerLine()), ci::Format::RGBA8));
    return picture;
}

PatternButton::PatternButton(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PatternButton::setPattern(const std::shared_ptr<Pattern>& pattern) {
    if (pattern == m_pattern) {
        return;
    }
    m_pattern = pattern;
    m_picture = m_pattern ? patternPicture(*m_pattern, 40) : QImage();
    update();
    fnd::NotificationCenter::defaultCenter().post(patternDidChangeNotification, this);
}

void PatternButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(1, 1, -1, -1);
    p.fillRect(r, palette().button());
    if (!m_picture.isNull()) {
        p.drawImage(r.adjusted(3, 3, -3, -3), m_picture);
    }
    if (!isEnabled()) {
        p.fillRect(r, QColor(255, 255, 255, 120));
    }
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(r);
}

PatternPickerController::PatternPickerController() = default;

PatternPickerController::~PatternPickerController() {
    if (m_view && m_view->selectionModel()) {
        QObject::disconnect(m_view->selectionModel(), nullptr, nullptr, nullptr);
    }
}

void PatternPickerController::setCollectionView(QListView* view) {
    m_view = view;
    if (!m_view) {
        return;
    }
    m_model = new QStandardItemModel(m_view);
    m_view->setModel(m_model);
    m_view->setViewMode(QListView::IconMode);
    m_view->setIconSize({40, 40});
    m_view->setResizeMode(QListView::Adjust);
    m_view->setMovement(QListView::Static);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    QObject::connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, m_view,
                     [this] { selectionChanged(); });
}

bool PatternPickerController::hasData() const { return m_model && m_model->rowCount() > 0; }

void PatternPickerController::reloadData() {
    if (!m_model) {
        return;
    }
    m_reloading = true;
    m_model->clear();
    const auto& groups = PatternManager::shared().groups();
    const auto target = m_target.lock();
    std::optional<IndexPath> current;
    for (std::size_t s = 0; s < groups.size(); ++s) {
        auto* header = new QStandardItem(QString::fromStdString(groups[s].localizedName));
        header->setFlags(Qt::ItemIsEnabled);
        m_model->appendRow(header);
        for (std::size_t i = 0; i < groups[s].patterns.size(); ++i) {
            const auto& pattern = groups[s].patterns[i];
            auto* item = new QStandardItem(QIcon(QPixmap::fromImage(patternPicture(*pattern, 40))), {});
            item->setToolTip(QString::fromStdString(pattern->localizedName()));
            item->setData(static_cast<int>(s), kSectionRole);
            item->setData(static_cast<int>(i), kItemRole);
            item->setFlags(m_enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
            m_model->appendRow(item);
            if (target && target->pattern() == pattern) {
                current = IndexPath{static_cast<int>(s), static_cast<int>(i)};
            }
        }
    }
    if (current) {
        selectIndexPath(*current);
    }
    m_reloading = false;
}

void PatternPickerController::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!m_model) {
        return;
    }
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem* item = m_model->item(row);
        if (item->data(kSectionRole).isValid()) {
            item->setFlags(enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
        }
    }
    m_view->viewport()->update();
}

std::optional<IndexPath> PatternPickerController::selectedIndexPath() const {
    if (!m_view || !m_view->selectionModel()) {
        return std::nullopt;
    }
    auto rows = m_view->selectionModel()->selectedIndexes();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    std::sort(rows.begin(), rows.end());
    const QModelIndex first = rows.front();
    const QVariant section = first.data(kSectionRole);
    if (!section.isValid()) {
        return std::nullopt;
    }
    return IndexPath{section.toInt(), first.data(kItemRole).toInt()};
}

void PatternPickerController::selectIndexPath(const IndexPath& path) {
    if (!m_model) {
        return;
    }
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem* item = m_model->item(row);
        if (item->data(kSectionRole) == path.section && item->data(kItemRole) == path.item) {
            m_view->selectionModel()->select(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}

void PatternPickerController::selectionChanged() {
    if (!m_reloading) {
        fnd::NotificationCenter::defaultCenter().post(selectionDidChangeNotification, this);
    }
}

} // namespace qik::ui
