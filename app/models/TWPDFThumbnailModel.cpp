/*
 * Keeps one record per page with a stable key, serves labels directly, and serves page images from
 * a cache filled by a small thread pool. data() asks requestImage for a missing image; the job
 * renders on a worker and posts the result to imageReady on the model's thread, which caches it
 * under the key and announces the row. m_generation rises whenever the document or device pixel
 * ratio changes, so results of earlier jobs are dropped, and m_pending stops one key being queued
 * twice. Moves reorder records and renumber labels without touching the cache.
 */
#include "app/models/TWPDFThumbnailModel.h"

#include "app/models/TWPDFPageToImageValueTransformer.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <limits>

namespace {

QString labelForRow(qsizetype row)
{
    return QString::number(row + 1);
}

} // namespace

TWPDFThumbnailModel::TWPDFThumbnailModel(QObject* parent) : QAbstractListModel(parent)
{
    // Few workers: the visible thumbnails come first anyway, and the main thread keeps its core.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 4, 1, 2));
    // Idle worker threads expire after 10 000 ms, so a model with nothing to render holds no
    // threads.
    m_pool.setExpiryTimeout(10000);
}

TWPDFThumbnailModel::~TWPDFThumbnailModel()
{
    // Jobs that have not started are dropped, then running ones are awaited, so no worker outlives
    // the model; deliveries they already posted find the QPointer empty.
    m_pool.clear();
    m_pool.waitForDone();
}

int TWPDFThumbnailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant TWPDFThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Record& record = m_records.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case LabelRole:
        return record.label;
    case PageRole:
        return index.row();
    case Qt::DecorationRole: {
        // The cache is keyed by the record's key, not its row, so a moved page keeps its image.
        const auto found = m_images.constFind(record.key);
        if (found != m_images.constEnd())
            return found.value();
        // requestImage is const and changes only mutable members, so a view reading data starts
        // the work; the null image stands in until dataChanged.
        requestImage(index.row());
        return QImage();
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> TWPDFThumbnailModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(LabelRole, "label");
    names.insert(PageRole, "page");
    return names;
}

Qt::ItemFlags TWPDFThumbnailModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

void TWPDFThumbnailModel::setDocument(const QByteArray& data, int pageCount)
{
    beginResetModel();
    ++m_generation;
    // Jobs not yet started are dropped. Those running finish, but their results carry the old
    // generation and imageReady discards them.
    m_pool.clear();
    m_images.clear();
    m_pending.clear();
    m_data = data;
    m_records.clear();
    // A negative pageCount gives an empty list.
    m_records.reserve(std::max(pageCount, 0));
    for (int i = 0; i < pageCount; ++i)
        m_records.append(Record{labelForRow(i), i});
    endResetModel();
}

void TWPDFThumbnailModel::extendDocument(const QByteArray& data, int pageCount)
{
    const auto rows = int(m_records.size());
    // Fewer pages cannot be an extension, so the list is rebuilt and every cached image dropped.
    if (pageCount < rows) {
        setDocument(data, pageCount);
        return;
    }
    // Images being made from the old bytes show the same pages.
    m_data = data;
    if (pageCount == rows)
        return;
    // For example, 3 rows and pageCount 5 insert rows 3 and 4 with labels "4" and "5" and keys 3
    // and 4. The generation is unchanged, so images cached or on their way stay valid.
    beginInsertRows({}, rows, pageCount - 1);
    for (int i = rows; i < pageCount; ++i)
        m_records.append(Record{labelForRow(i), i});
    endInsertRows();
}

void TWPDFThumbnailModel::clear()
{
    setDocument(QByteArray(), 0);
}

void TWPDFThumbnailModel::setDocumentDataAfterMove(const QByteArray& data)
{
    // Images being made from the old bytes still show the right page: they carry its key.
    m_data = data;
}

bool TWPDFThumbnailModel::moveItemsAtIndexes(const TWPDFIndexSet& indexes, quint64 toIndex)
{
    const qsizetype count = m_records.size();
    if (!PageReorder::isValid(indexes, count))
        return false;
    // order[newRow] is the old row placed there; newRowOfOld, built below, is its inverse.
    const std::vector<qsizetype> order = PageReorder::newOrder(count, indexes, toIndex);

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<Record> moved;
    moved.reserve(count);
    std::vector<qsizetype> newRowOfOld(static_cast<size_t>(count));
    for (qsizetype row = 0; row < count; ++row) {
        // For example, order {1, 2, 0} gives records 1, 2, 0 and newRowOfOld {2, 0, 1}.
        moved.append(m_records.at(order[size_t(row)]));
        newRowOfOld[size_t(order[size_t(row)])] = row;
    }
    // Sentinels: if no label changes, lastChanged stays below firstChanged and no dataChanged is
    // sent.
    qsizetype firstChanged = count;
    qsizetype lastChanged = -1;
    // Labels always read row + 1, so a record's label differs exactly when it changed row. In the
    // example all three rows change.
    for (qsizetype row = 0; row < count; ++row) {
        const QString label = labelForRow(row);
        if (moved[row].label != label) {
            moved[row].label = label;
            firstChanged = std::min(firstChanged, row);
            lastChanged = std::max(lastChanged, row);
        }
    }
    m_records = std::move(moved);

    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList updated;
    updated.reserve(persistent.size());
    // Each persistent index held by a view follows its record to the record's new row.
    for (const QModelIndex& old : persistent)
        updated.append(index(int(newRowOfOld[size_t(old.row())]), old.column()));
    changePersistentIndexList(persistent, updated);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);

    // PageRole is the row itself, so it changes for the same rows as the label.
    if (lastChanged >= firstChanged)
        Q_EMIT dataChanged(index(int(firstChanged)), index(int(lastChanged)),
                           {Qt::DisplayRole, LabelRole, PageRole, Qt::AccessibleTextRole});
    return true;
}

QString TWPDFThumbnailModel::labelAt(int row) const
{
    return row >= 0 && row < m_records.size() ? m_records.at(row).label : QString();
}

int TWPDFThumbnailModel::originalPageAt(int row) const
{
    // The key is the index the page had when the list was built, or -1 for a row out of range.
    return row >= 0 && row < m_records.size() ? m_records.at(row).key : -1;
}

QImage TWPDFThumbnailModel::cachedImageAt(int row) const
{
    if (row < 0 || row >= m_records.size())
        return {};
    // Nothing is requested here: a missing image, or one still being made, gives a null image.
    return m_images.value(m_records.at(row).key);
}

void TWPDFThumbnailModel::setMaximumThreadCount(int count)
{
    // Counts below 1 are raised to 1.
    m_pool.setMaxThreadCount(std::max(count, 1));
}

void TWPDFThumbnailModel::setDevicePixelRatio(qreal ratio)
{
    // Non-positive ratios and ratios fuzzy-equal to the current one are ignored.
    if (ratio <= 0 || qFuzzyCompare(ratio, m_devicePixelRatio))
        return;
    m_devicePixelRatio = ratio;
    // Images on their way are for the old ratio: the generation turns them away.
    ++m_generation;
    m_pool.clear();
    m_images.clear();
    m_pending.clear();
    if (!m_records.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_records.size()) - 1), {Qt::DecorationRole});
}

void TWPDFThumbnailModel::requestImage(int row) const
{
    const int key = m_records.at(row).key;
    // Without bytes there is nothing to render, and a key already pending is not queued twice.
    if (m_data.isEmpty() || m_pending.contains(key))
        return;
    m_pending.insert(key);
    // The job holds its own reference to the bytes, so a later setDocument does not change what it
    // renders.
    const QByteArray data = m_data;
    const quint64 generation = m_generation;
    QPointer<TWPDFThumbnailModel> self(const_cast<TWPDFThumbnailModel*>(this));
    // The page asked for last is wanted most: it is the one just scrolled into sight.
    const int priority =
        m_nextPriority < std::numeric_limits<int>::max() ? ++m_nextPriority : m_nextPriority;
    const qreal ratio = m_devicePixelRatio;
    // QThreadPool starts higher priorities first. The first request gets 1, the next 2 and so on;
    // at INT_MAX later requests share that value.
    m_pool.start(
        [self, data, row, key, generation, ratio] {
            // The generation is captured along with the ratio, so a result made for an old ratio
            // is discarded on arrival.
            const QImage image =
                TWPDFPageToImageValueTransformer().transformedValue(data, row, ratio);
            // The model waits for its workers before it goes, so it is still there.
            QMetaObject::invokeMethod(
                self.data(),
                [self, generation, key, image] {
                    // The delivery runs queued on the model's thread, and the QPointer check drops
                    // it if the model was destroyed.
                    if (self)
                        self->imageReady(generation, key, image);
                },
                Qt::QueuedConnection);
        },
        priority);
}

void TWPDFThumbnailModel::imageReady(quint64 generation, int key, const QImage& image)
{
    // Results of jobs started before the last setDocument or ratio change are dropped. Their keys
    // need no removal, because m_pending was cleared then.
    if (generation != m_generation)
        return;
    m_pending.remove(key);
    // A page that gave no image keeps its placeholder and is not asked for again.
    m_images.insert(key, image);
    const int row = rowForKey(key);
    // A key that no record holds is still cached but announces nothing.
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {Qt::DecorationRole});
    // dataChanged informs views, and imageArrived gives the row to other listeners.
    Q_EMIT imageArrived(row);
}

int TWPDFThumbnailModel::rowForKey(int key) const
{
    // Rows move, so the key is searched linearly; the cost grows with the page count.
    for (int row = 0; row < m_records.size(); ++row) {
        if (m_records.at(row).key == key)
            return row;
    }
    return -1;
}
