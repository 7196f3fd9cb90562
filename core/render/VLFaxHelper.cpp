#include "core/render/VLFaxHelper.h"

#include "core/files/OBUserDefaults.h"

#include <QDateTime>
#include <QLocale>

QString VLFaxHelper::pageHeader()
{
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    // Medium date style: the locale's short date with the month abbreviated is not offered by
    // QLocale, so its long date format with abbreviated names stands in.
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    dateFormat.replace(QStringLiteral("dddd, "), QString());
    dateFormat.replace(QStringLiteral("dddd "), QString());
    const QString dateTime = locale.toString(now, dateFormat) + QLatin1Char(' ') +
                             locale.toString(now.time(), QLocale::ShortFormat);
    UserDefaults& defaults = OBUserDefaults::userDefaults();
    return QStringLiteral("%1    %2     %3")
        .arg(dateTime, defaults.stringForKey(QStringLiteral("faxID")),
             defaults.stringForKey(QStringLiteral("faxHeader")));
}
