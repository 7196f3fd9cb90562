/*
 * Checks the Base64 routines against fixed texts, against Qt's own encoder and against malformed
 * input. Text is encoded through Base64Category::base64Encoding, raw bytes through
 * base64EncodeBytes into an owned char buffer, and text is decoded through base64DecodeString into
 * a caller's buffer, where a negative result means refusal. The paired _data slots run their
 * checks once per table row, and roundTrip runs base64EncodeData and base64DecodeData one after
 * the other over many lengths.
 */
#include "core/files/Base64Category.h"

#include <QTest>

class TestBase64 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void encode_data();
    void encode();
    void encodeBufferAndLength();
    void roundTrip();
    void decode_data();
    void decode();
    void decodeRefusesTooSmallOutput();
};

void TestBase64::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString();
    // One byte, 0x66, gives six bits 011001 and then two bits padded with zeros, which are indices
    // 25 and 32, so two characters and two pad signs.
    QTest::newRow("one byte") << QStringLiteral("f") << QStringLiteral("Zg==");
    QTest::newRow("two bytes") << QStringLiteral("fo") << QStringLiteral("Zm8=");
    QTest::newRow("three bytes") << QStringLiteral("foo") << QStringLiteral("Zm9v");
    QTest::newRow("rfc4648 foobar") << QStringLiteral("foobar") << QStringLiteral("Zm9vYmFy");
    QTest::newRow("credentials") << QStringLiteral("user:secret")
                                 << QStringLiteral("dXNlcjpzZWNyZXQ=");
    QTest::newRow("outside ascii as utf-8") << QStringLiteral("\u00fc") << QStringLiteral("w7w=");
    // The text holds a zero character after "ab", and the expected value encodes "ab" alone, so
    // nothing from the zero onward is encoded.
    QTest::newRow("stops at a zero") << QString::fromUtf8("ab\0cd", 5) << QStringLiteral("YWI=");
    // Each character becomes two UTF-8 bytes, four bytes in all: one full group of three and one
    // leftover byte, hence eight characters ending in two pads.
    QTest::newRow("index 62 and 63")
        << QString::fromLatin1("\xfb\xff") << QStringLiteral("w7vDvw==");
}

void TestBase64::encode()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Base64Category::base64Encoding(text), expected);
}

void TestBase64::encodeBufferAndLength()
{
    std::unique_ptr<char[]> buffer;
    // The first three bytes are all ones apart from two zero bits, giving indices 62, 62, 63, 63
    // and so "++//". The zero byte is encoded as "AA==" and does not end the input the way a zero
    // does for the text encoder.
    const unsigned char bytes[] = {0xfb, 0xef, 0xff, 0x00};
    QCOMPARE(base64EncodeBytes(bytes, 4, &buffer), 8);
    QCOMPARE(QByteArray(buffer.get()), QByteArray("++//AA=="));

    // Zero and negative lengths return 0 and leave an empty, zero-terminated text in the buffer,
    // while a null buffer pointer returns -1.
    QCOMPARE(base64EncodeBytes(bytes, 0, &buffer), 0);
    QCOMPARE(buffer[0], '\0');
    QCOMPARE(base64EncodeBytes(bytes, -5, &buffer), 0);
    QCOMPARE(base64EncodeBytes(bytes, 1, nullptr), -1);
}

void TestBase64::roundTrip()
{
    for (int size = 0; size < 70; ++size) {
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = static_cast<char>((i * 37 + size * 11) & 0xff);
        const QByteArray text = base64EncodeData(data);
        QCOMPARE(text, data.toBase64());
        bool ok = false;
        QCOMPARE(base64DecodeData(text, &ok), data);
        QVERIFY(ok);
    }
}

void TestBase64::decode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray() << 0 << QByteArray();
    QTest::newRow("full group") << QByteArray("Zm9v") << 3 << QByteArray("foo");
    QTest::newRow("one pad gives two") << QByteArray("Zm8=") << 2 << QByteArray("fo");
    QTest::newRow("two pads give one") << QByteArray("Zg==") << 1 << QByteArray("f");
    QTest::newRow("several groups") << QByteArray("Zm9vYmFy") << 6 << QByteArray("foobar");
    // A character outside the alphabet at the start of a group ends decoding with what was read so
    // far. One later in a group, as in the "Zm!v" row, is refused.
    QTest::newRow("foreign first char ends") << QByteArray("Zm9v\nYmFy") << 3 << QByteArray("foo");
    QTest::newRow("space ends") << QByteArray("Zm9v Zm9v") << 3 << QByteArray("foo");
    QTest::newRow("short group") << QByteArray("Zm9vYm") << -1 << QByteArray();
    QTest::newRow("alphabet after pad") << QByteArray("Zm=v") << -1 << QByteArray();
    QTest::newRow("three pads") << QByteArray("Z===") << -1 << QByteArray();
    QTest::newRow("four pads") << QByteArray("====") << -1 << QByteArray();
    QTest::newRow("pad first then letters") << QByteArray("=Zm9") << -1 << QByteArray();
    QTest::newRow("foreign char inside") << QByteArray("Zm!v") << -1 << QByteArray();
    // Decoding goes on after a padded group: one byte from "Zg==" plus three from "Zm9v".
    QTest::newRow("group after padded group") << QByteArray("Zg==Zm9v") << 4 << QByteArray("ffoo");
}

void TestBase64::decode()
{
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QByteArray, bytes);
    unsigned char out[64] = {};
    const int written = base64DecodeString(text.constData(), out, sizeof out);
    QCOMPARE(written, result);
    if (written >= 0)
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(out), written), bytes);
}

void TestBase64::decodeRefusesTooSmallOutput()
{
    unsigned char out[2] = {};
    // "Zm9v" needs three bytes, one more than out holds, so the call returns -1 instead of writing
    // part of the result.
    QCOMPARE(base64DecodeString("Zm9v", out, sizeof out), -1);
}

QTEST_GUILESS_MAIN(TestBase64)
#include "tst_base64.moc"
