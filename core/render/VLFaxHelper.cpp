#include "core/render/VLFaxHelper.h"

#include "core/files/OBUserDefaults.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

QString VLFaxHelper::pageHeader()
{
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    // Medium date style: the locale's short date with the month abbreviated is not offered by
    // QLocale, so its long date format with abbreviated names stands in.
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // The medium style names no weekday, wherever the long format puts it.
    static const QRegularExpression weekday(QStringLiteral("[,\\s]*dddd[,\\s]*"));
    dateFormat.replace(weekday, QStringLiteral(" "));
    dateFormat = dateFormat.trimmed();
    const QString dateTime = locale.toString(now, dateFormat) + QLatin1Char(' ') +
                             locale.toString(now.time(), QLocale::ShortFormat);
    UserDefaults& defaults = OBUserDefaults::userDefaults();
    return QStringLiteral("%1    %2     %3")
        .arg(dateTime, defaults.stringForKey(QStringLiteral("faxID")),
             defaults.stringForKey(QStringLiteral("faxHeader")));
}
