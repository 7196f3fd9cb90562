#include "app/addressbook/NumberDisplay.h"

#include "app/addressbook/PhoneBook.h"
#include "app/base/AppStrings.h"
#include "platform/PhoneNumbers.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QPointer>

namespace {

// National numbers are read as the send job reads them: in the sending line's country.
QString dialingRegion()
{
    // Read for every row of a search: the line is parsed again only when it changed.
    static QString line;
    static QString region;
    const QString current =
        UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("localUri"));
    if (current.isEmpty())
        return PhoneNumbers::currentRegion(); // follows the locale, which may change
    if (current != line) {
        line = current;
        region = PhoneNumbers::dialingRegion(line);
    }
    return region;
}

// The names of the address book by number in E.164 form, made again after every change of the
// address book.
class NameIndex : public QObject
{
public:
    static NameIndex& instance()
    {
        static auto* index = new NameIndex(PhoneBook::sharedInstance());
        return *index;
    }

    QString name(const QString& number, const QString& recordID)
    {
        const QString region = dialingRegion();
        if (m_stale || region != m_region)
            rebuild(region);
        const QString e164 = PhoneNumbers::formatE164(number, region).value_or(number);
        const QList<Person> people = m_byNumber.value(e164);
        for (const Person& person : people)
            if (!recordID.isEmpty() && person.recordID == recordID)
                return person.name;
        for (const Person& person : people)
            if (!person.name.isEmpty())
                return person.name;
        return {};
    }

private:
    struct Person
    {
        QString recordID;
        QString name;
    };

    explicit NameIndex(PhoneBook* book) : QObject(book), m_book(book)
    {
        connect(book, &PhoneBook::entriesChanged, this, [this] { m_stale = true; });
    }

    void rebuild(const QString& region)
    {
        m_byNumber.clear();
        m_region = region;
        for (const PhoneBookEntryPtr& entry : m_book->allEntries()) {
            if (!entry)
                continue;
            const QString number = entry->value(PhoneBookEntry::Key::phoneNumber);
            const std::optional<QString> e164 = PhoneNumbers::formatE164(number, region);
            if (!e164)
                continue;
            m_byNumber[*e164].append({entry->ABRecordID(), entry->displayStringName()});
        }
        m_stale = false;
    }

    QPointer<PhoneBook> m_book;
    QHash<QString, QList<Person>> m_byNumber; // in the order of the book
    QString m_region; // the country the book's national numbers were read in
    bool m_stale = true;
};

} // namespace

namespace NumberDisplay {

QString formatted(const QString& number)
{
    return PhoneNumbers::formatInternational(number, dialingRegion()).value_or(number);
}

QString national(const QString& number)
{
    return PhoneNumbers::formatNational(number, dialingRegion()).value_or(QString());
}

QString personName(const QString& number, const QString& recordID)
{
    if (number.isEmpty())
        return {};
    return NameIndex::instance().name(number, recordID);
}

QString shown(const QString& number, const QString& recordID)
{
    const QString name = personName(number, recordID);
    if (name.isEmpty())
        return formatted(number);
    return AppStrings::localized("number_with_name").arg(name, formatted(number));
}

} // namespace NumberDisplay
