/*
 * Checks the application's base helpers with Qt Test data tables: Base64 of text, UUID text from
 * bytes and new random UUIDs, hour-minute-second duration text, substring search with optional
 * case folding, entity unescaping, replacement of set characters, and conversion between QColor
 * and CGColorValue both ways. Each check is a pair of slots, where the _data slot declares typed
 * columns and named rows, and Qt Test then runs the matching slot once per row. That slot reads
 * the row's cells by column name and type with QFETCH. No state is shared between rows or between
 * slots.
 */
#include "app/base/CGColor.h"
#include "app/base/NSDateTimeDisplayAdditions.h"
#include "app/base/NSStringRZKAdditions.h"
#include "app/base/SearchingAdditions.h"
#include "core/files/Base64Category.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <limits>

// Registers these types with Qt's meta-type system so that they can serve as column types for
// QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(CGColorValue::ColorSpace)
Q_DECLARE_METATYPE(std::optional<CGColorValue>)

class TestAppBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test function and treats a slot ending in _data as the
    // row table for the slot of the same name without that suffix.
    void base64OfString_data();
    void base64OfString();
    void uuidFromData_data();
    void uuidFromData();
    void newUuids();
    void duration_data();
    void duration();
    void contains_data();
    void contains();
    void unescape_data();
    void unescape();
    void replaceCharacters_data();
    void replaceCharacters();
    void colourToValue_data();
    void colourToValue();
    void valueToColour_data();
    void valueToColour();
};

void TestAppBase::base64OfString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // A null input is expected to give an empty result rather than a failure.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ascii") << QStringLiteral("user:secret") << QStringLiteral("dXNlcjpzZWNyZXQ=");
    // This row pins that text is turned into UTF-8 bytes before encoding, so a single non-ASCII
    // character yields two encoded bytes.
    QTest::newRow("non-ascii as utf-8") << QStringLiteral("\u00e4") << QStringLiteral("w6Q=");
}

// The application's strings use the core's operation; this pins that it is reachable here.
void TestAppBase::base64OfString()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Base64Category::base64Encoding(text), expected);
}

void TestAppBase::uuidFromData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected"); // null: none
    // The hex string is sixteen bytes in order, and the expected text prints them as upper-case
    // hex in groups of 8-4-4-4-12 digits.
    const QByteArray sixteen = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QString text = QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF");
    // The rows pin the length rule: fewer than 16 bytes give no value, exactly 16 give the text,
    // and bytes past the sixteenth are ignored, so the 20-byte row expects the same text.
    QTest::newRow("absent") << QByteArray() << QString();
    QTest::newRow("15 bytes") << sixteen.first(15) << QString();
    QTest::newRow("16 bytes") << sixteen << text;
    QTest::newRow("20 bytes use the first 16") << sixteen + QByteArray::fromHex("01020304") << text;
}

void TestAppBase::uuidFromData()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    const std::optional<QString> result = NSStringRZKAdditions::stringWithUUIDData(data);
    // Presence is compared first, so the value is dereferenced only when one was returned.
    QCOMPARE(result.has_value(), !expected.isNull());
    if (result)
        QCOMPARE(*result, expected);
}

void TestAppBase::newUuids()
{
    // Static, so the pattern is compiled once; it requires upper-case hex, the digit 4 at the
    // start of the third group and 8, 9, A or B at the start of the fourth.
    static const QRegularExpression canonical(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    // Each of the 100 strings must match the pattern, and the final set size of 100 shows that no
    // two calls returned the same string.
    for (int i = 0; i < 100; ++i) {
        const QString uuid = NSStringRZKAdditions::UUIDString();
        QVERIFY2(canonical.match(uuid).hasMatch(), qPrintable(uuid));
        seen.insert(uuid);
    }
    QCOMPARE(seen.size(), 100);
}

void TestAppBase::duration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    // Each field is padded to two digits and the fraction is cut off, e.g. 3661 s is 1 h, 1 min
    // and 1 s.
    QTest::newRow("zero") << 0.0 << QStringLiteral("00:00:00");
    QTest::newRow("fraction cut off") << 59.9 << QStringLiteral("00:00:59");
    QTest::newRow("one of each") << 3661.0 << QStringLiteral("01:01:01");
    // Hours run on past 24: 89999 s is 24 h, 59 min and 59 s.
    QTest::newRow("a day is not wrapped") << 86399.0 + 3600 << QStringLiteral("24:59:59");
    QTest::newRow("three-digit hours") << 360000.0 << QStringLiteral("100:00:00");
    // The sign lands on each field: -61.5 truncates to -61, which is 0 h, -1 min and -1 s.
    QTest::newRow("negative truncates towards zero") << -61.5 << QStringLiteral("00:-1:-1");
    // 2147483647 s is 596523 h plus 847 s, and 847 s is 14 min and 7 s.
    QTest::newRow("beyond 32 bits is clamped")
        << 1e12 << QStringLiteral("596523:14:07"); // 2147483647 s
    QTest::newRow("nan counts as zero")
        << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("00:00:00");
}

void TestAppBase::duration()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(NSDateTimeDisplayAdditions::durationAsHoursMinutesSeconds(seconds), expected);
}

void TestAppBase::contains_data()
{
    QTest::addColumn<QString>("string");
    QTest::addColumn<QString>("other");
    // One expected result for each of the two calls made in contains(), first case-sensitive and
    // then case-insensitive.
    QTest::addColumn<bool>("caseSensitiveResult");
    QTest::addColumn<bool>("ignoringCaseResult");
    QTest::newRow("case differs") << QStringLiteral("fax report") << QStringLiteral("Fax") << false
                                  << true;
    QTest::newRow("exact") << QStringLiteral("fax report") << QStringLiteral("report") << true
                           << true;
    QTest::newRow("absent") << QStringLiteral("fax report") << QStringLiteral("cover") << false
                            << false;
    // An empty needle never matches, not even inside an empty string.
    QTest::newRow("empty other") << QStringLiteral("fax") << QString() << false << false;
    QTest::newRow("both empty") << QString() << QString() << false << false;
    // Matching treats a precomposed letter and its base letter plus combining accent as equal, in
    // either direction; the case-sensitive false in the next row comes only from C against c.
    QTest::newRow("decomposed matches composed")
        << QStringLiteral("Caf\u00e9 Nord") << QStringLiteral("Cafe\u0301") << true << true;
    QTest::newRow("composed matches decomposed")
        << QStringLiteral("Cafe\u0301 Nord") << QStringLiteral("caf\u00e9") << false << true;
    // A plain base letter is not found inside the accented letter.
    QTest::newRow("base letter is not the accented one")
        << QStringLiteral("Caf\u00e9") << QStringLiteral("Cafe") << false << false;
}

void TestAppBase::contains()
{
    QFETCH(QString, string);
    QFETCH(QString, other);
    QFETCH(bool, caseSensitiveResult);
    QFETCH(bool, ignoringCaseResult);
    QCOMPARE(SearchingAdditions::containsString(string, other), caseSensitiveResult);
    // The third argument true asks for case-insensitive matching.
    QCOMPARE(SearchingAdditions::containsString(string, other, true), ignoringCaseResult);
}

void TestAppBase::unescape_data()
{
    using Entities = QHash<QString, QString>;
    QTest::addColumn<QString>("string");
    QTest::addColumn<Entities>("entities");
    QTest::addColumn<QString>("expected");
    const Entities none;
    const Entities nbsp{{QStringLiteral("nbsp"), QStringLiteral("\u00a0")}};
    QTest::newRow("predefined") << QStringLiteral("&amp;&lt;&gt;&quot;&apos;") << none
                                << QStringLiteral("&<>\"'");
    QTest::newRow("decimal reference")
        << QStringLiteral("x&#65;y") << none << QStringLiteral("xAy");
    // Hex digits may be upper case, and a code point beyond the basic plane comes out as one full
    // character.
    QTest::newRow("hex reference")
        << QStringLiteral("&#x41;&#x1F600;") << none << QStringLiteral("A\U0001F600");
    QTest::newRow("unknown name without dictionary")
        << QStringLiteral("a&nbsp;b") << none << QStringLiteral("a&nbsp;b");
    QTest::newRow("dictionary entry")
        << QStringLiteral("a&nbsp;b&amp;c") << nbsp << QStringLiteral("a\u00a0b&c");
    // The dictionary is looked up before the predefined names.
    QTest::newRow("dictionary wins over predefined")
        << QStringLiteral("&amp;") << Entities{{QStringLiteral("amp"), QStringLiteral("and")}}
        << QStringLiteral("and");
    // The text is scanned only once, so replacement output is never decoded again and &amp;lt;
    // ends as &lt;.
    QTest::newRow("replacement is not unescaped again")
        << QStringLiteral("&amp;lt;") << none << QStringLiteral("&lt;");
    // An ampersand not followed by a valid name and semicolon stays as typed, and scanning goes on
    // at the next ampersand, so &&amp; keeps the first one.
    QTest::newRow("bare ampersand")
        << QStringLiteral("fax & report; done") << none << QStringLiteral("fax & report; done");
    QTest::newRow("ampersand before entity")
        << QStringLiteral("&&amp;") << none << QStringLiteral("&&");
    // All remaining rows expect malformed references to be left unchanged: no semicolon, an empty
    // name, no digits, an upper-case X, a non-digit, code point zero, a surrogate, a value past
    // U+10FFFF and a decimal too large for 32 bits.
    QTest::newRow("unterminated") << QStringLiteral("a &amp b") << none
                                  << QStringLiteral("a &amp b");
    QTest::newRow("empty name") << QStringLiteral("&;") << none << QStringLiteral("&;");
    QTest::newRow("reference without digits")
        << QStringLiteral("&#;&#x;") << none << QStringLiteral("&#;&#x;");
    QTest::newRow("upper-case X is no hex reference")
        << QStringLiteral("&#X41;") << none << QStringLiteral("&#X41;");
    QTest::newRow("bad digit") << QStringLiteral("&#6a;") << none << QStringLiteral("&#6a;");
    QTest::newRow("nul is no character")
        << QStringLiteral("&#0;") << none << QStringLiteral("&#0;");
    QTest::newRow("surrogate is no character")
        << QStringLiteral("&#xD800;") << none << QStringLiteral("&#xD800;");
    QTest::newRow("beyond unicode") << QStringLiteral("&#x110000;&#99999999999;") << none
                                    << QStringLiteral("&#x110000;&#99999999999;");
}

void TestAppBase::unescape()
{
    using Entities = QHash<QString, QString>;
    QFETCH(QString, string);
    QFETCH(Entities, entities);
    QFETCH(QString, expected);
    QCOMPARE(SearchingAdditions::stringByUnescapingEntities(string, entities), expected);
}

void TestAppBase::replaceCharacters_data()
{
    QTest::addColumn<QString>("string");
    QTest::addColumn<QString>("set"); // the characters of the set
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    const QString hyphen = QStringLiteral("-");
    // Each member character gets its own full copy of the replacement; a run of two hyphens yields
    // two copies.
    QTest::newRow("runs give one copy each")
        << QStringLiteral("a-b--c-") << hyphen << QStringLiteral("XY")
        << QStringLiteral("aXYbXYXYcXY");
    QTest::newRow("leading run") << QStringLiteral("--a") << hyphen << QStringLiteral("_")
                                 << QStringLiteral("__a");
    QTest::newRow("white space outside the set stays")
        << QStringLiteral(" a - b ") << hyphen << QStringLiteral("+") << QStringLiteral(" a + b ");
    // An empty replacement deletes the members, here space, both parentheses and the hyphen.
    QTest::newRow("empty replacement removes")
        << QStringLiteral("+49 (30) 123-45") << QStringLiteral(" ()-") << QString()
        << QStringLiteral("+493012345");
    QTest::newRow("nothing in the set")
        << QStringLiteral("abc") << hyphen << QStringLiteral("X") << QStringLiteral("abc");
    QTest::newRow("empty string") << QString() << hyphen << QStringLiteral("X") << QString();
    // Membership is decided per code point, so the surrogate pair of U+1F600 counts as one
    // character and U+1F601 stays.
    QTest::newRow("character beyond the basic plane")
        << QStringLiteral("a\U0001F600b\U0001F601") << QStringLiteral("\U0001F600")
        << QStringLiteral("?") << QStringLiteral("a?b\U0001F601");
}

void TestAppBase::replaceCharacters()
{
    QFETCH(QString, string);
    QFETCH(QString, set);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    // toUcs4 gives code points, and the predicate captures them by reference, which holds because
    // members outlives the call.
    const QList<uint> members = set.toUcs4();
    const auto inSet = [&members](char32_t c) { return members.contains(c); };
    QCOMPARE(SearchingAdditions::stringByReplacingCharactersInSet(string, inSet, replacement),
             expected);
}

void TestAppBase::colourToValue_data()
{
    using Space = CGColorValue::ColorSpace;
    QTest::addColumn<QColor>("colour");
    // When none is true the colour must give no value, and the space and components cells are not
    // read.
    QTest::addColumn<bool>("none");
    QTest::addColumn<Space>("space");
    QTest::addColumn<QList<double>>("components");
    QTest::newRow("invalid") << QColor() << true << Space::RGB << QList<double>{};
    // Components are listed in channel order with alpha last, so RGB has four and CMYK five.
    QTest::newRow("rgb") << QColor::fromRgbF(0.5f, 0.25f, 1.0f, 0.3f) << false << Space::RGB
                         << QList<double>{0.5, 0.25, 1.0, 0.3};
    // An HSV colour is stored as RGB: hue 0 at full saturation and value is pure red.
    QTest::newRow("hsv gives rgb") << QColor::fromHsvF(0.0f, 1.0f, 1.0f, 1.0f) << false
                                   << Space::RGB << QList<double>{1.0, 0.0, 0.0, 1.0};
    QTest::newRow("cmyk keeps its space")
        << QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f, 0.5f) << false << Space::CMYK
        << QList<double>{0.1, 0.2, 0.3, 0.4, 0.5};
    // Any component outside 0 to 1 selects ExtendedRGB instead of RGB.
    QTest::newRow("extended rgb beyond 1")
        << QColor::fromRgbF(1.5f, -0.25f, 0.5f, 1.0f) << false << Space::ExtendedRGB
        << QList<double>{1.5, -0.25, 0.5, 1.0};
}

void TestAppBase::colourToValue()
{
    using Space = CGColorValue::ColorSpace;
    QFETCH(QColor, colour);
    QFETCH(bool, none);
    QFETCH(Space, space);
    QFETCH(QList<double>, components);
    const std::optional<CGColorValue> value = CGColor::CGColor(colour);
    QCOMPARE(!value.has_value(), none);
    if (none)
        return;
    QCOMPARE(value->colorSpace, space);
    QCOMPARE(value->components.size(), components.size());
    // A tolerance of 1e-3 is used because the colours are built from float values, which need not
    // equal the double literals exactly.
    for (qsizetype i = 0; i < components.size(); ++i)
        QVERIFY2(qAbs(value->components.at(i) - components.at(i)) < 1e-3,
                 qPrintable(QString::number(i)));

    // Back again: the same colour in the same model.
    const std::optional<QColor> back = CGColor::colorWithCGColor(value);
    QVERIFY(back.has_value());
    // Only HSV changes model on the way back, returning as RGB; rgba64 then compares the 16-bit
    // channels.
    QCOMPARE(back->spec(), colour.spec() == QColor::Hsv ? QColor::Rgb : colour.spec());
    QCOMPARE(back->rgba64(), colour.rgba64());
}

void TestAppBase::valueToColour_data()
{
    using Space = CGColorValue::ColorSpace;
    QTest::addColumn<std::optional<CGColorValue>>("value");
    QTest::addColumn<QColor>("expected"); // invalid: none
    QTest::newRow("none") << std::optional<CGColorValue>() << QColor();
    // Gray takes a level and alpha, and the level becomes equal red, green and blue.
    QTest::newRow("gray") << std::optional(CGColorValue{Space::Gray, {0.5, 0.3}})
                          << QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.3f);
    QTest::newRow("rgb") << std::optional(CGColorValue{Space::RGB, {0.5, 0.5, 0.5, 0.3}})
                         << QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.3f);
    // Plain RGB components are held to 0 to 1 on the way back, so 2.0 becomes 1 and -1.0 becomes
    // 0.
    QTest::newRow("rgb held to its range")
        << std::optional(CGColorValue{Space::RGB, {2.0, -1.0, 0.5, 1.0}})
        << QColor::fromRgbF(1.0f, 0.0f, 0.5f, 1.0f);
    QTest::newRow("cmyk") << std::optional(CGColorValue{Space::CMYK, {0, 1, 1, 0, 1}})
                          << QColor::fromCmykF(0, 1, 1, 0, 1);
    // The component count must fit the space exactly, four for RGB and two for Gray, or no colour
    // results.
    QTest::newRow("too few components")
        << std::optional(CGColorValue{Space::RGB, {0.5, 0.5, 0.5}}) << QColor();
    QTest::newRow("too many components")
        << std::optional(CGColorValue{Space::Gray, {0.5, 0.5, 0.5}}) << QColor();
    // A NaN component also yields no colour.
    QTest::newRow("not a number") << std::optional(CGColorValue{
                                         Space::RGB,
                                         {std::numeric_limits<double>::quiet_NaN(), 0, 0, 1}})
                                  << QColor();
}

void TestAppBase::valueToColour()
{
    QFETCH(std::optional<CGColorValue>, value);
    QFETCH(QColor, expected);
    const std::optional<QColor> colour = CGColor::colorWithCGColor(value);
    // An invalid expected colour means no value is expected.
    QCOMPARE(colour.has_value(), expected.isValid());
    if (colour) {
        QCOMPARE(colour->spec(), expected.spec());
        QCOMPARE(colour->rgba64(), expected.rgba64());
    }
}

// Builds a main that runs the tests under a QCoreApplication without GUI; the moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestAppBase)
#include "tst_appbase.moc"
