#pragma once

#include <QString>

#include <optional>

// The phone-number parser and formatter, on libphonenumber. Thread-safe.
namespace PhoneNumbers {

// The two-letter region of QLocale() (the current locale), or an empty text when the locale
// names none.
[[nodiscard]] QString currentRegion();

// The region of a number in international form, with or without its "+" (the sending line's
// "E164Out" has none), or an empty text when the parser places it nowhere.
[[nodiscard]] QString regionForNumber(const QString& internationalNumber);

// The region that national numbers are dialled in: the sending line's (`sendingLine`, an
// E.164 number) where it names one, else the current locale's. A desktop without a country
// in its locale (C.UTF-8) still dials national numbers of the line's country.
[[nodiscard]] QString dialingRegion(const QString& sendingLine);

// Parses `number` with `region` as the default region (empty: no default region, so only
// numbers in international form parse). nullopt when the parser refuses the text.
[[nodiscard]] std::optional<QString> formatE164(const QString& number, const QString& region);
[[nodiscard]] std::optional<QString> formatInternational(const QString& number,
                                                         const QString& region = {});
// The form dialled inside the number's own country ("030 55501234" for "+493055501234").
[[nodiscard]] std::optional<QString> formatNational(const QString& number,
                                                    const QString& region = {});

// Whether `number`, read with `region` as formatE164() reads it, parses and has a length that
// some number of its country can have ("12" parses in Germany, but no German number is that
// short).
[[nodiscard]] bool isPossibleNumber(const QString& number, const QString& region);

// The country calling code of a region, 0 when unknown.
[[nodiscard]] int countryCodeForRegion(const QString& region);
// The national (trunk) prefix of a region ("0" for DE and GB), empty when it has none.
[[nodiscard]] QString nationalPrefixForRegion(const QString& region);
// The same as the numbering data hold it when `stripNonDigits` is false (some regions' prefixes
// carry non-digits, such as "~" for a second dial tone).
[[nodiscard]] QString nationalPrefixForRegion(const QString& region, bool stripNonDigits);

} // namespace PhoneNumbers
