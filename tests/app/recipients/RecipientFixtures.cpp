/*
 * Builds address-book data for the recipient tests in two ways: as vCard 3.0 files written into
 * ABAddressBook's default folder, and as in-memory ABPerson lists turned into phone-book entries.
 * writeSearchCards builds seven cards through the card wrapper and writeCard. Its calls are
 * chained with &&, so it stops at the first failed write. entries builds people from
 * colon-separated descriptions, and names reduces any entry list to its sorted distinct display
 * names so tests can compare hits by person.
 */
#include "RecipientFixtures.h"

#include "platform/addressbook/ABAddressBook.h"
#include "platform/addressbook/ABPerson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace RecipientFixtures {

bool writeCard(const QString& fileName, const QByteArray& card)
{
    const QString path = ABAddressBook::defaultFolderPath() + QLatin1Char('/') + fileName;
    // The result of mkpath is not checked; if the folder can't be created, the open below fails
    // and the function returns false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure, not only a failed open. An empty card writes zero bytes and
    // returns true.
    return file.write(card) == card.size();
}

namespace {
QByteArray card(const QByteArray& body)
{
    // The body must already end each property line with CRLF, because nothing is inserted between
    // it and END.
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}
} // namespace

bool writeSearchCards()
{
    // Anna Berg: first name Anna, two numbers. Karl Annen: last name. Annex GmbH: company only.
    // Maria Weber: nickname Hannah. Paul Hannover: "ann" inside the last name only. Otto Stein:
    // a number stored as 030 1227. Eva Lang: +49 30 12345, unified 03012345 in Germany.
    return writeCard(QStringLiteral("anna.vcf"),
                     card("UID:anna\r\nN:Berg;Anna;;;\r\nTEL;TYPE=CELL:+49 170 5550001\r\n"
                          "TEL;TYPE=WORK:+49 30 5550002\r\n")) &&
           writeCard(QStringLiteral("annen.vcf"),
                     card("UID:annen\r\nN:Annen;Karl;;;\r\nTEL;TYPE=HOME:0171 5550003\r\n")) &&
           writeCard(QStringLiteral("annex.vcf"),
                     card("UID:annex\r\nN:;;;;\r\nORG:Annex GmbH\r\nX-ABShowAs:COMPANY\r\n"
                          "TEL;TYPE=WORK:+49 40 5550004\r\n")) &&
           writeCard(QStringLiteral("weber.vcf"),
                     card("UID:weber\r\nN:Weber;Maria;;;\r\nNICKNAME:Hannah\r\n"
                          "TEL;TYPE=CELL:0172 5550005\r\n")) &&
           writeCard(
               QStringLiteral("hannover.vcf"),
               card("UID:hannover\r\nN:Hannover;Paul;;;\r\nTEL;TYPE=HOME:0173 5550006\r\n")) &&
           writeCard(QStringLiteral("stein.vcf"),
                     card("UID:stein\r\nN:Stein;Otto;;;\r\nTEL;TYPE=WORK:030 1227\r\n")) &&
           writeCard(QStringLiteral("lang.vcf"),
                     card("UID:lang\r\nN:Lang;Eva;;;\r\nTEL;TYPE=WORK:+49 30 12345\r\n"));
}

QList<PhoneBookEntryPtr> entries(const QList<QPair<QString, int>>& persons)
{
    // Phone labels are chosen by number index and cycle through these six, so a seventh number
    // would get the mobile label again.
    static const QStringList labels = {kABPhoneMobileLabel, kABPhoneWorkLabel, kABPhoneHomeLabel,
                                       kABPhonePagerLabel,  kABPhoneMainLabel, kABOtherLabel};
    QList<ABPerson> people;
    int serial = 0;
    for (const auto& [description, numbers] : persons) {
        // value() returns an empty string for a missing part, so "p1:Eva" gives an empty last name
        // and organisation. Parts after the fourth are ignored.
        const QStringList parts = description.split(QLatin1Char(':'));
        ABPerson person;
        person.setUniqueId(parts.value(0));
        person.setFirstName(parts.value(1));
        person.setLastName(parts.value(2));
        person.setOrganization(parts.value(3));
        for (int i = 0; i < numbers; ++i) {
            ++serial;
            // Each number's id is the person id plus its index, for example p10 and p11. serial
            // runs across all persons, so every number is distinct: a first person with two
            // numbers gets 030 1001 and 030 1002, and the next person starts at 030 1003.
            person.appendPhone(parts.value(0) + QString::number(i), labels.at(i % labels.size()),
                               QStringLiteral("030 %1").arg(1000 + serial));
        }
        people.append(person);
    }
    return PhoneBookEntry::entriesWithABRecords(people);
}

QStringList names(const QList<PhoneBookEntryPtr>& entries)
{
    QStringList result;
    // Duplicates are dropped before sorting because one person with several numbers can give
    // several entries with the same display name; Anna Berg's two numbers count once.
    for (const PhoneBookEntryPtr& entry : entries)
        if (!result.contains(entry->displayStringName()))
            result.append(entry->displayStringName());
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace RecipientFixtures
