// Builds an address book of N persons (default 10,000) with three numbers each, a third of them
// with a photo, one .vcf file per person, in a temporary folder; then measures
//  - reading the folder,
//  - filling the mirror from what was read,
//  - from the write of one changed file until "PhoneBookDidChangeNotification" is posted;
// then cases that were once quadratic: N cards sharing one UID in one file, N files whose cards
// share one UID (the book's id suffixing), and one CATEGORIES line of 5N names.
#include "app/addressbook/PhoneBook.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/addressbook/ABAddressBook.h"
#include "platform/addressbook/VCardReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// The folder is read off the main thread; this waits for the first read.
void waitLoaded(const ABAddressBook& book)
{
    // A book that has already finished its first read returns at once, so the loop below runs only
    // while that read is still under way and ends on the book's loaded signal.
    if (book.isLoaded())
        return;
    QEventLoop loop;
    QObject::connect(&book, &ABAddressBook::loaded, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray photoBytes()
{
    // The photo is a 96 by 96 gradient with a white circle, saved as JPEG at quality 85; one
    // encoding serves every card that carries a photo.
    QImage image(96, 96, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 96, 96);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(Qt::white);
    painter.drawEllipse(28, 16, 40, 40);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QByteArray card(int i, const QByteArray& photoBase64, int revision)
{
    // First names repeat every 997 persons, companies every 313 and groups every 17; for i = 1000
    // that gives Firstname3, Company 61 and Group 14.
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    card += "UID:person-" + QByteArray::number(i) + "\r\n";
    card += "N:Lastname" + QByteArray::number(i) + ";Firstname" + QByteArray::number(i % 997) +
            ";;;\r\n";
    card +=
        "FN:Firstname" + QByteArray::number(i % 997) + " Lastname" + QByteArray::number(i) + "\r\n";
    card += "ORG:Company " + QByteArray::number(i % 313) + "\r\n";
    card += "CATEGORIES:Group " + QByteArray::number(i % 17) + "\r\n";
    card += "TEL;TYPE=CELL:+49 170 " + QByteArray::number(1000000 + i) + "\r\n";
    // Only this number takes the revision, so each rewrite in the timed rounds changes one field
    // of the card.
    card += "TEL;TYPE=WORK:+49 30 " + QByteArray::number(2000000 + i + revision) + "\r\n";
    card += "TEL;TYPE=WORK,FAX:030 " + QByteArray::number(3000000 + i) + "\r\n";
    // Persons 0, 3, 6 and so on get the photo, which makes (N + 2) / 3 cards with one; for N = 10
    // that is persons 0, 3, 6 and 9, four in all.
    if (i % 3 == 0) {
        card += "PHOTO;ENCODING=b;TYPE=JPEG:";
        // The base64 text is cut into pieces of 74 characters; every piece after the first begins
        // a continuation line with CRLF and a space.
        for (qsizetype at = 0; at < photoBase64.size(); at += 74)
            card += (at == 0 ? "" : "\r\n ") + photoBase64.mid(at, 74);
        card += "\r\n";
    }
    card += "END:VCARD\r\n";
    return card;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // True only when the file opens and every byte is written; Truncate makes a rewrite replace
    // the old card entirely.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray sharedUidCard(int i)
{
    // Every card has the UID "the-same" and differs only in its last name and work number.
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:the-same\r\nN:Lastname" + QByteArray::number(i) +
           ";Firstname;;;\r\nTEL;TYPE=WORK:+49 30 " + QByteArray::number(2000000 + i) +
           "\r\nEND:VCARD\r\n";
}

// The cases that once took time growing with the square of their size.
bool measureLargeCases(const QString& scratch, int persons)
{
    QByteArray sameUid;
    for (int i = 0; i < persons; ++i)
        sameUid += sharedUidCard(i);
    QElapsedTimer timer;
    timer.start();
    const qsizetype read = VCardReader::read(sameUid, QStringLiteral("same.vcf")).persons.size();
    std::printf("one file, %d cards sharing one UID: %5lld ms\n", persons,
                static_cast<long long>(timer.elapsed()));
    // The reader must keep every card of the one file even though they share a UID.
    if (read != persons)
        return false;

    const QString folder = scratch + QStringLiteral("/same-uid");
    for (int i = 0; i < persons; ++i) {
        // Files are spread over ten subfolders by i % 10, so person 23 goes to
        // same-uid/3/same-23.vcf.
        const QString sub = folder + QStringLiteral("/%1").arg(i % 10);
        QDir().mkpath(sub);
        if (!writeFile(sub + QStringLiteral("/same-%1.vcf").arg(i), sharedUidCard(i)))
            return false;
    }
    timer.restart();
    const ABAddressBook book(folder);
    waitLoaded(book);
    std::printf("address book, %d files sharing one UID: %5lld ms\n", persons,
                static_cast<long long>(timer.elapsed()));
    // Each file's card has to become a person of its own despite the shared UID.
    if (book.people().size() != persons)
        return false;

    // Five names per person: for 10,000 persons the line lists Group 0 through Group 49999.
    const int names = 5 * persons;
    QByteArray categories = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Many Groups\r\nCATEGORIES:";
    for (int i = 0; i < names; ++i)
        categories += (i == 0 ? "Group " : ",Group ") + QByteArray::number(i);
    categories += "\r\nEND:VCARD\r\n";
    timer.restart();
    const VCardReader::Result result = VCardReader::read(categories, QStringLiteral("many.vcf"));
    std::printf("one CATEGORIES line of %d names: %5lld ms\n", names,
                static_cast<long long>(timer.elapsed()));
    // Succeeds only when the one card carries every name as a group.
    return result.persons.size() == 1 && result.persons.first().parentGroups().size() == names;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // atoi turns a missing digit, zero or a negative count into at most 0, which max lifts to 1.
    const int persons = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("contacts"));
    const QByteArray photo = photoBytes().toBase64();
    for (int i = 0; i < persons; ++i) {
        const QString sub = folder + QStringLiteral("/%1").arg(i % 10);
        QDir().mkpath(sub);
        if (!writeFile(sub + QStringLiteral("/person-%1.vcf").arg(i), card(i, photo, 0)))
            return 1;
    }
    UserDefaults::standardUserDefaults().setObject(folder, QStringLiteral("addressBookPath"));

    QElapsedTimer timer;
    timer.start();
    ABAddressBook* book = ABAddressBook::sharedAddressBook();
    waitLoaded(*book);
    // Measured from the first request for the shared book until its first read ends.
    const qint64 readMs = timer.elapsed();
    timer.restart();
    PhoneBook* phoneBook = PhoneBook::sharedInstance();
    // Covers only the first call of sharedInstance(), which fills the mirror from the book already
    // read.
    const qint64 fillMs = timer.elapsed();
    std::printf("persons: %d (%d with photo), entries: %lld\n", persons, (persons + 2) / 3,
                static_cast<long long>(phoneBook->allEntries().size()));
    std::printf("read address book folder:   %5lld ms\n", static_cast<long long>(readMs));
    std::printf("fill the mirror:            %5lld ms\n", static_cast<long long>(fillMs));
    std::printf("total, first use of mirror: %5lld ms\n", static_cast<long long>(readMs + fillMs));
    Q_UNUSED(book);

    QList<qint64> updates;
    QElapsedTimer sinceWrite;
    QEventLoop loop;
    // Each PhoneBookDidChange notification records the time since the latest write and ends that
    // round's loop.
    QObject::connect(NotificationCenter::defaultCenter(), &NotificationCenter::posted, &loop,
                     [&](const QString& name, QObject*) {
                         if (name == kPhoneBookDidChangeNotification) {
                             updates.append(sinceWrite.elapsed());
                             loop.quit();
                         }
                     });
    for (int round = 1; round <= 5; ++round) {
        // Each round picks a different person: with 10,000 persons these are 997, 1994, 2991, 3988
        // and 4985.
        const int i = (round * 997) % persons;
        sinceWrite.start();
        writeFile(folder + QStringLiteral("/%1/person-%2.vcf").arg(i % 10).arg(i),
                  card(i, photo, round));
        // Without a notification within ten seconds the round ends with nothing recorded, and the
        // report below then counts fewer than five updates.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Once sorted, element 2 of five is the median and the last one the maximum.
    std::sort(updates.begin(), updates.end());
    if (updates.size() == 5)
        std::printf("one changed file -> notification: median %lld ms, max %lld ms (5 rounds)\n",
                    static_cast<long long>(updates.at(2)), static_cast<long long>(updates.last()));
    else
        std::printf("one changed file: only %lld of 5 updates announced\n",
                    static_cast<long long>(updates.size()));
    // The exit status is 0 only when every large case reads back the expected counts.
    return measureLargeCases(dir.path(), persons) ? 0 : 1;
}
