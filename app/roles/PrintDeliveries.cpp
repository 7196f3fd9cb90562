/*
 * Finds the PDF job files in a fixed subfolder of the session's runtime location, lists them
 * oldest first, reads a title out of a file name and deletes a file once taken. jobTitle() and
 * taken() first pass the path through isDelivery(), so neither reads nor removes anything outside
 * that folder or not named "job-…pdf".
 */
#include "app/roles/PrintDeliveries.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace PrintDeliveries {

namespace {

bool hasDeliveryName(const QString& name)
{
    // Only the prefix and suffix are checked, matching the "job-*.pdf" filter in pending(); the
    // full name layout is left to jobTitle().
    return name.startsWith(QLatin1String("job-")) && name.endsWith(QLatin1String(".pdf"));
}

} // namespace

QString folder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString()
                             : QDir::cleanPath(runtime + QStringLiteral("/ormelind-print"));
}

bool isDelivery(const QString& path)
{
    const QString deliveries = folder();
    // A relative path is refused rather than resolved against the working directory.
    if (deliveries.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QFileInfo info(QDir::cleanPath(path));
    // Both sides are cleaned paths, so "<folder>/x/../job-1.pdf" counts, while a file in a
    // subfolder of the delivery folder does not.
    return info.absolutePath() == deliveries && hasDeliveryName(info.fileName());
}

QStringList pending()
{
    const QString deliveries = folder();
    if (deliveries.isEmpty())
        return {};
    QFileInfoList entries =
        QDir(deliveries)
            .entryInfoList({QStringLiteral("job-*.pdf")}, QDir::Files | QDir::NoSymLinks);
    // Stable, so files with equal modification times keep the directory listing's order.
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() < b.lastModified();
    });
    QStringList paths;
    for (const QFileInfo& entry : std::as_const(entries))
        paths.append(entry.absoluteFilePath());
    return paths;
}

QString jobTitle(const QString& path)
{
    if (!isDelivery(path))
        return {};
    // For "job-12-a1b2c3-Invoice.pdf" the capture is "Invoice"; "job-12-a1b2c3.pdf" does not match
    // and gives an empty title.
    static const QRegularExpression named(QStringLiteral("^job-[0-9]+-[^-]{6}-(.+)\\.pdf$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = named.match(QFileInfo(path).fileName());
    return match.hasMatch() ? match.captured(1) : QString();
}

void taken(const QString& path)
{
    if (isDelivery(path))
        QFile::remove(QDir::cleanPath(path));
}

} // namespace PrintDeliveries
