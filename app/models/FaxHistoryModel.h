#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>

class Fax;
class VLError;
class VLManagedObject;
class VLManagedObjectContext;

// The history list of the report window: every Fax of a context, newest first (faxes without a
// date last; among faxes of one date the one recorded last first), optionally narrowed by a
// search text. Numbers are shown formatted, with the person's name where the address book has
// one. It follows the context's change reports row by row; only a new search text or
// reload() fetches the whole list again. A failed fax's row is drawn in its sentStateColor, and
// its number carries an error mark and, for screen readers and as a tooltip, the word "Failed".
class FaxHistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        DateColumn,
        NumberColumn,
        PagesColumn,
        ColumnCount
    };
    enum Role
    {
        FaxRole = Qt::UserRole + 1, // the Fax (QObject*)
    };

    explicit FaxHistoryModel(VLManagedObjectContext* context, QObject* parent = nullptr);
    ~FaxHistoryModel() override;

    // Fetches every fax of the context again. False, with `error` filled in, when the fetch
    // failed; the list is then empty.
    bool reload(VLError* error = nullptr);

    // The search text: a fax is listed when what the list and its report show contains the
    // text, ignoring case: the number as stored, in international or national form (blanks and
    // dashes not counting), the date as listed, the name of the person. Words may be split
    // among these ("Hartmann 030"), each part holding its own. An empty text lists every fax.
    void setFilterText(const QString& text);
    [[nodiscard]] QString filterText() const { return m_filterText; }

    [[nodiscard]] Fax* faxAtRow(int row) const;
    // -1 when the fax is not listed.
    [[nodiscard]] int rowOfFax(const Fax* fax) const;
    [[nodiscard]] const QList<Fax*>& faxes() const { return m_faxes; }

    // A date as the list shows it (and as the search reads it).
    [[nodiscard]] static QString dateText(const QDateTime& date);
    [[nodiscard]] static bool matchesFilter(const Fax* fax, const QString& text);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index,
                                int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

private:
    void objectsDidChange(const QList<VLManagedObject*>& inserted,
                          const QList<VLManagedObject*>& updated,
                          const QList<VLManagedObject*>& deleted);
    void removeFaxes(const QList<const VLManagedObject*>& objects);
    void insertFax(Fax* fax);
    [[nodiscard]] int insertionRow(const Fax* fax) const;
    [[nodiscard]] bool isInPlace(int row) const;
    void rowChanged(int row);

    QPointer<VLManagedObjectContext> m_context;
    QList<Fax*> m_faxes;
    QString m_filterText;
};
