/*
 * Wraps libphonenumber's shared PhoneNumberUtil. Text is parsed against a region code, with "ZZ"
 * standing for none, and then formatted or checked. Regions come from the locale or from the
 * calling code of an international number, and dialingRegion tries the line's region first and the
 * locale's second.
 */
#include "platform/PhoneNumbers.h"

#include <QLocale>

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <string>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

std::string regionCode(const QString& region)
{
    // Empty becomes "ZZ", the library's unknown region, under which only numbers starting with "+"
    // parse. Other codes are upper-cased, since the library expects "DE" and not "de".
    return region.isEmpty() ? std::string("ZZ") : region.toUpper().toStdString();
}

std::optional<QString> parseAndFormat(const QString& number, const QString& region,
                                      PhoneNumberUtil::PhoneNumberFormat format)
{
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    if (util->Parse(number.toStdString(), regionCode(region), &parsed) !=
        PhoneNumberUtil::NO_PARSING_ERROR)
        return std::nullopt;
    std::string formatted;
    util->Format(parsed, format, &formatted);
    // An empty formatted text is treated as a failure, just like a parse error.
    if (formatted.empty())
        return std::nullopt;
    return QString::fromStdString(formatted);
}

} // namespace

namespace PhoneNumbers {

QString currentRegion()
{
    const QLocale locale;
    // AnyTerritory is how QLocale says it has no territory, as with the C locale.
    if (locale.territory() == QLocale::AnyTerritory)
        return {};
    return QLocale::territoryToCode(locale.territory());
}

QString regionForNumber(const QString& internationalNumber)
{
    QString text = internationalNumber.trimmed();
    if (text.isEmpty())
        return {};
    // Parsing with "ZZ" needs the "+", so "493055501234" becomes "+493055501234".
    if (!text.startsWith(QLatin1Char('+')))
        text.prepend(QLatin1Char('+'));
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    if (util->Parse(text.toStdString(), "ZZ", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR)
        return {};
    std::string region;
    util->GetRegionCodeForNumber(parsed, &region);
    // A number valid in none of its calling code's regions still belongs to the main one.
    if (region.empty() || region == "ZZ")
        util->GetRegionCodeForCountryCode(parsed.country_code(), &region);
    // "001" is the library's non-geographic region, not a country, so it counts as none.
    if (region.empty() || region == "ZZ" || region == "001")
        return {};
    return QString::fromStdString(region);
}

QString dialingRegion(const QString& sendingLine)
{
    const QString lineRegion = regionForNumber(sendingLine);
    return lineRegion.isEmpty() ? currentRegion() : lineRegion;
}

std::optional<QString> formatE164(const QString& number, const QString& region)
{
    return parseAndFormat(number, region, PhoneNumberUtil::E164);
}

std::optional<QString> formatInternational(const QString& number, const QString& region)
{
    return parseAndFormat(number, region, PhoneNumberUtil::INTERNATIONAL);
}

std::optional<QString> formatNational(const QString& number, const QString& region)
{
    return parseAndFormat(number, region, PhoneNumberUtil::NATIONAL);
}

bool isPossibleNumber(const QString& number, const QString& region)
{
    const PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    // This is the same parse that formatE164 does, so with an empty region only "+" numbers can
    // pass.
    if (util->Parse(number.toStdString(), regionCode(region), &parsed) !=
        PhoneNumberUtil::NO_PARSING_ERROR)
        return false;
    // A length only dialled inside a local area is not enough for a fax sent by the service.
    return util->IsPossibleNumberWithReason(parsed) == PhoneNumberUtil::IS_POSSIBLE;
}

int countryCodeForRegion(const QString& region)
{
    // An empty region returns 0 without asking the library, which would otherwise read it as "ZZ".
    if (region.isEmpty())
        return 0;
    return PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(regionCode(region));
}

QString nationalPrefixForRegion(const QString& region)
{
    // By default the prefix comes back with digits only.
    return nationalPrefixForRegion(region, true);
}

QString nationalPrefixForRegion(const QString& region, bool stripNonDigits)
{
    if (region.isEmpty())
        return {};
    std::string prefix;
    // With stripNonDigits true, a prefix holding "~" comes back without it.
    PhoneNumberUtil::GetInstance()->GetNddPrefixForRegion(regionCode(region), stripNonDigits,
                                                          &prefix);
    return QString::fromStdString(prefix);
}

} // namespace PhoneNumbers
