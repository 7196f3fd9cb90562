#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates, times and amounts as the user's locale writes them. Every window, the cover sheet
// and the report use the same forms, so a date reads alike wherever it is shown.
namespace LocaleFormats {

// The locale's short date form with the year in full: "15.01.2024" (German), "1/15/2024"
// (US English), "15 Jan 2024" (C locale).
[[nodiscard]] QString datePattern(const QLocale& locale = QLocale());
// The locale's time with seconds, without the time zone: "09:00:00", "9:00:00 AM".
[[nodiscard]] QString timePattern(const QLocale& locale = QLocale());

// In local time; the empty text for an invalid value.
[[nodiscard]] QString dateText(const QDateTime& dateTime, const QLocale& locale = QLocale());
[[nodiscard]] QString dateText(const QDate& date, const QLocale& locale = QLocale());
[[nodiscard]] QString timeText(const QDateTime& dateTime, const QLocale& locale = QLocale());
// The date and the locale's short time (without seconds), for lists.
[[nodiscard]] QString dateTimeText(const QDateTime& dateTime, const QLocale& locale = QLocale());

// Two decimals in the locale's digits and separators, then the currency: "12,50 EUR".
[[nodiscard]] QString amountText(double amount, const QString& currency,
                                 const QLocale& locale = QLocale());

} // namespace LocaleFormats
