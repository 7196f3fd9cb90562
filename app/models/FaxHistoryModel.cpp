#include "app/models/FaxHistoryModel.h"

#include "app/addressbook/NumberDisplay.h"
#include "app/base/AppStrings.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLManagedObjectContext.h"
#include "platform/LocaleFormats.h"

#include <QBrush>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

namespace {

// Newest first; a fax without a date counts as older than every dated one.
bool isNewer(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid())
        return false;
    if (!b.isValid())
        return true;
    return a > b;
}

Fax* asFax(VLManagedObject* object)
{
    return qobject_cast<Fax*>(object);
}

} // namespace

FaxHistoryModel::FaxHistoryModel(VLManagedObjectContext* context, QObject* parent)
    : QAbstractTableModel(parent), m_context(context)
{
    if (m_context) {
        connect(m_context, &VLManagedObjectContext::objectsDidChange, this,
                &FaxHistoryModel::objectsDidChange);
    }
    reload();
}

FaxHistoryModel::~FaxHistoryModel() = default;

bool FaxHistoryModel::reload(VLError* error)
{
    beginResetModel();
    m_faxes.clear();
    bool ok = true;
    if (m_context) {
        // Ascending, then turned round: among equal dates the store keeps the order of
        // recording, so the fax recorded last ends up first, as insertions place it.
        VLFetchRequest request(QLatin1String(Fax::kEntityName));
        request.sortDescriptors = {{QStringLiteral("date"), true}};
        const std::optional<QList<Fax*>> faxes = m_context->fetchObjects<Fax>(request, error);
        ok = faxes.has_value();
        if (faxes) {
            m_faxes.reserve(faxes->size());
            for (auto it = faxes->crbegin(); it != faxes->crend(); ++it) {
                if (m_filterText.isEmpty() || matchesFilter(*it, m_filterText))
                    m_faxes.append(*it);
            }
        }
    }
    endResetModel();
    return ok;
}

void FaxHistoryModel::setFilterText(const QString& text)
{
    if (text == m_filterText)
        return;
    m_filterText = text;
    reload();
}

Fax* FaxHistoryModel::faxAtRow(int row) const
{
    return row >= 0 && row < m_faxes.size() ? m_faxes.at(row) : nullptr;
}

int FaxHistoryModel::rowOfFax(const Fax* fax) const
{
    if (!fax)
        return -1;
    const auto it = std::find(m_faxes.cbegin(), m_faxes.cend(), fax);
    return it == m_faxes.cend() ? -1 : int(it - m_faxes.cbegin());
}

QString FaxHistoryModel::dateText(const QDateTime& date)
{
    return LocaleFormats::dateTimeText(date);
}

namespace {

// The text without the blanks and marks that numbers are written with.
QString squeezed(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('/') &&
            c != QLatin1Char('(') && c != QLatin1Char(')') && c != QLatin1Char('.'))
            result.append(c);
    }
    return result;
}

bool hasDigit(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

} // namespace

bool FaxHistoryModel::matchesFilter(const Fax* fax, const QString& text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return true;
    // What the list and the report show of the fax, in three parts: the number (as stored, in
    // international and in national form), the date as listed, the person's name.
    const QString number = fax->number();
    const QStringList numbers = {number, NumberDisplay::formatted(number),
                                 NumberDisplay::national(number)};
    const QString date = dateText(fax->date());
    const QString name = NumberDisplay::personName(number, fax->contact());
    const auto partHas = [&](int part, const QString& phrase) {
        switch (part) {
        case 0: {
            const QString digits = squeezed(phrase);
            for (const QString& shown : numbers) {
                if (shown.contains(phrase, Qt::CaseInsensitive) ||
                    (hasDigit(digits) && squeezed(shown).contains(digits)))
                    return true;
            }
            return false;
        }
        case 1:
            return date.contains(phrase, Qt::CaseInsensitive);
        default:
            return name.contains(phrase, Qt::CaseInsensitive);
        }
    };
    // The text as a whole in one part, or split at blanks into phrases that each stand in a
    // part of their own ("Hartmann 030"): a date's words are not found in two dates.
    const QStringList words = wanted.split(QRegularExpression(QStringLiteral("\\s+")));
    constexpr int kParts = 3;
    const std::function<bool(qsizetype, int)> matchFrom = [&](qsizetype from, int usedParts) {
        if (from == words.size())
            return true;
        for (qsizetype end = from + 1; end <= words.size(); ++end) {
            const QString phrase = words.mid(from, end - from).join(QLatin1Char(' '));
            for (int part = 0; part < kParts; ++part) {
                if (!(usedParts & (1 << part)) && partHas(part, phrase) &&
                    matchFrom(end, usedParts | (1 << part)))
                    return true;
            }
        }
        return false;
    };
    if (words.size() > 12) // a pasted paragraph: as a whole only
        return partHas(0, wanted) || partHas(1, wanted) || partHas(2, wanted);
    return matchFrom(0, 0);
}

int FaxHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_faxes.size());
}

int FaxHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {
// The mark of a failed fax: the desktop's error icon, or a drawn one where the theme has none.
QIcon failedIcon()
{
    static const QIcon icon = [] {
        QImage drawn(32, 32, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(204, 0, 0));
        painter.drawEllipse(QRectF(2, 2, 28, 28));
        painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(11, 11), QPointF(21, 21));
        painter.drawLine(QPointF(21, 11), QPointF(11, 21));
        painter.end();
        return QIcon::fromTheme(QStringLiteral("dialog-error"), QIcon(QPixmap::fromImage(drawn)));
    }();
    return icon;
}
} // namespace

QVariant FaxHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Fax* fax = m_faxes.at(index.row());
    if (!fax->managedObjectContext())
        return {};
    // A failed fax is told by a mark and a word as well as its colour, which a selection hides.
    const bool failedMark = index.column() == NumberColumn && fax->faxFailed();
    switch (role) {
    case Qt::DecorationRole:
        return failedMark ? QVariant::fromValue(failedIcon()) : QVariant();
    case Qt::ToolTipRole:
        return failedMark ? QVariant(AppStrings::localized("report_failed")) : QVariant();
    case Qt::AccessibleTextRole:
        if (failedMark)
            return QStringLiteral("%1, %2").arg(NumberDisplay::shown(fax->number(), fax->contact()),
                                                AppStrings::localized("report_failed"));
        [[fallthrough]];
    case Qt::DisplayRole:
        switch (index.column()) {
        case DateColumn:
            return dateText(fax->date());
        case NumberColumn:
            return NumberDisplay::shown(fax->number(), fax->contact());
        case PagesColumn: {
            const std::optional<qint32> pages = fax->pages();
            return pages ? QVariant(*pages) : QVariant();
        }
        default:
            return {};
        }
    case Qt::ForegroundRole:
        // Only failed faxes carry a colour; the others keep the palette's text colour.
        if (fax->faxFailed())
            return QBrush(fax->sentStateColor());
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == PagesColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    case FaxRole:
        return QVariant::fromValue(static_cast<QObject*>(const_cast<Fax*>(fax)));
    default:
        return {};
    }
}

QVariant FaxHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case DateColumn:
        return AppStrings::localized("report_column_date");
    case NumberColumn:
        return AppStrings::localized("report_column_number");
    case PagesColumn:
        return AppStrings::localized("report_column_pages");
    default:
        return {};
    }
}

void FaxHistoryModel::objectsDidChange(const QList<VLManagedObject*>& inserted,
                                       const QList<VLManagedObject*>& updated,
                                       const QList<VLManagedObject*>& deleted)
{
    // Deleted records are matched by address only: by the time a report arrives, one whose
    // deletion was saved may already be gone.
    QSet<const Fax*> touched; // faxes whose row may look different now
    removeFaxes(QList<const VLManagedObject*>(deleted.cbegin(), deleted.cend()));

    for (VLManagedObject* object : inserted) {
        if (Fax* fax = asFax(object)) {
            if (!fax->isDeleted() && matchesFilter(fax, m_filterText) && rowOfFax(fax) < 0)
                insertFax(fax);
        } else if (auto* connection = qobject_cast<Connection*>(object);
                   connection && connection->fax()) {
            touched.insert(connection->fax());
        }
    }

    for (VLManagedObject* object : updated) {
        if (Fax* fax = asFax(object)) {
            if (fax->isDeleted())
                continue;
            const int row = rowOfFax(fax);
            const bool listed = matchesFilter(fax, m_filterText);
            if (row >= 0 && (!listed || !isInPlace(row))) {
                removeFaxes({fax});
                if (listed)
                    insertFax(fax);
            } else if (row < 0 && listed) {
                insertFax(fax);
            } else if (row >= 0) {
                rowChanged(row);
            }
        } else if (auto* connection = qobject_cast<Connection*>(object);
                   connection && connection->fax()) {
            touched.insert(connection->fax());
        }
    }

    for (const Fax* fax : std::as_const(touched)) {
        const int row = rowOfFax(fax);
        if (row >= 0)
            rowChanged(row);
    }
}

void FaxHistoryModel::removeFaxes(const QList<const VLManagedObject*>& objects)
{
    if (objects.isEmpty())
        return;
    QList<int> rows;
    const QSet<const VLManagedObject*> wanted(objects.cbegin(), objects.cend());
    for (int row = 0; row < m_faxes.size(); ++row) {
        if (wanted.contains(m_faxes.at(row)))
            rows.append(row);
    }
    // From the end, one contiguous run at a time.
    int index = int(rows.size()) - 1;
    while (index >= 0) {
        const int last = rows.at(index);
        int first = last;
        while (index > 0 && rows.at(index - 1) == first - 1) {
            --index;
            --first;
        }
        --index;
        beginRemoveRows(QModelIndex(), first, last);
        m_faxes.remove(first, last - first + 1);
        endRemoveRows();
    }
}

int FaxHistoryModel::insertionRow(const Fax* fax) const
{
    const QDateTime date = fax->date();
    // Before every fax of the same date: the fax recorded last comes first.
    const auto it =
        std::partition_point(m_faxes.cbegin(), m_faxes.cend(),
                             [&date](const Fax* other) { return isNewer(other->date(), date); });
    return int(it - m_faxes.cbegin());
}

void FaxHistoryModel::insertFax(Fax* fax)
{
    const int row = insertionRow(fax);
    beginInsertRows(QModelIndex(), row, row);
    m_faxes.insert(row, fax);
    endInsertRows();
}

bool FaxHistoryModel::isInPlace(int row) const
{
    const QDateTime date = m_faxes.at(row)->date();
    if (row > 0 && isNewer(date, m_faxes.at(row - 1)->date()))
        return false;
    if (row + 1 < m_faxes.size() && isNewer(m_faxes.at(row + 1)->date(), date))
        return false;
    return true;
}

void FaxHistoryModel::rowChanged(int row)
{
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
