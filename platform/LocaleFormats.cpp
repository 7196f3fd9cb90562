/*
 * Turns dates, times and amounts into locale text. datePattern and timePattern adapt the locale's
 * own formats, and the text functions build on them after moving date-times to local time. An
 * invalid input gives empty text.
 */
#include "platform/LocaleFormats.h"

#include <QRegularExpression>

namespace LocaleFormats {

QString datePattern(const QLocale& locale)
{
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    // A two-digit year ("dd.MM.yy") is ambiguous in a record kept for years.
    if (!pattern.contains(QLatin1String("yyyy"))) {
        static const QRegularExpression shortYear(QStringLiteral("y+"));
        // Every run of y becomes yyyy, so "dd.MM.yy" turns into "dd.MM.yyyy" and a lone "y" widens
        // too.
        pattern.replace(shortYear, QStringLiteral("yyyy"));
    }
    return pattern;
}

QString timePattern(const QLocale& locale)
{
    // The long form is the one with seconds; its zone field ("t") says nothing in a local time.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    // The zone and the spaces around it become one space, then the ends are trimmed: "HH:mm:ss t"
    // gives "HH:mm:ss", while a zone in the middle leaves a single space.
    return locale.timeFormat(QLocale::LongFormat).replace(zone, QStringLiteral(" ")).trimmed();
}

QString dateText(const QDateTime& dateTime, const QLocale& locale)
{
    return dateTime.isValid() ? locale.toString(dateTime.toLocalTime(), datePattern(locale))
                              : QString();
}

QString dateText(const QDate& date, const QLocale& locale)
{
    return date.isValid() ? locale.toString(date, datePattern(locale)) : QString();
}

QString timeText(const QDateTime& dateTime, const QLocale& locale)
{
    return dateTime.isValid() ? locale.toString(dateTime.toLocalTime(), timePattern(locale))
                              : QString();
}

QString dateTimeText(const QDateTime& dateTime, const QLocale& locale)
{
    if (!dateTime.isValid())
        return {};
    const QDateTime local = dateTime.toLocalTime();
    // The date part follows datePattern, but the time part uses QLocale's own short format and not
    // timePattern.
    return locale.toString(local, datePattern(locale)) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

QString amountText(double amount, const QString& currency, const QLocale& locale)
{
    // The value is rounded to two decimals: 3.14159 in German gives "3,14".
    const QString number = locale.toString(amount, 'f', 2);
    return currency.isEmpty() ? number : number + QLatin1Char(' ') + currency;
}

} // namespace LocaleFormats
