/*
 * Encodes and decodes standard Base64 through two buffer routines that return a length or -1, with
 * QByteArray and QString wrappers over them. base64EncodeData checks that the size fits a 32-bit
 * count and copies the encoder's zero-terminated text; base64DecodeData sizes an output from the
 * text's length, decodes into it and truncates it to what was written. base64Encoding encodes the
 * UTF-8 bytes up to the first zero byte.
 */
#include "core/files/Base64Category.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for alphabet characters, -1 for everything else.
constexpr int decodeValue(unsigned char c)
{
    // For example 'T' gives 19, 'u' gives 20 + 26 = 46 and '5' gives 57.
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

int base64EncodeBytes(const unsigned char* bytes, std::int32_t count,
                      std::unique_ptr<char[]>* result)
{
    if (!result)
        return -1;
    // A negative count is treated as zero and gives the empty text.
    const std::int64_t n = count < 1 ? 0 : count;
    // Four characters per three bytes, plus room for padding and the terminator: 1 byte needs 4 +
    // 1 and gets 5, 3 bytes need 4 + 1 and get 8.
    const std::int64_t bufferSize = n * 4 / 3 + 4;
    char* out = new (std::nothrow) char[static_cast<std::size_t>(bufferSize)];
    if (!out) {
        result->reset();
        return -1;
    }
    std::int64_t o = 0;
    std::int64_t i = 0;
    // Each three bytes make 24 bits read as four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22,
    // 5 and 46, that is "TWFu".
    for (; i + 2 < n; i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
    }
    // One leftover byte gives two characters and "==", two give three characters and "=": "M"
    // becomes "TQ==".
    if (i < n) {
        const bool two = i + 1 < n;
        const unsigned v = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = two ? kAlphabet[(v >> 6) & 63] : '=';
        out[o++] = '=';
    }
    out[o] = '\0';
    result->reset(out);
    // The text of a 32-bit count stays below 2^31 characters (4/3 of 2^31 does not): say so
    // rather than wrap.
    if (o > std::numeric_limits<int>::max()) {
        result->reset();
        return -1;
    }
    return static_cast<int>(o);
}

int base64DecodeString(const char* text, unsigned char* output, std::size_t capacity)
{
    if (!text)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t written = 0;
    while (*p) {
        if (decodeValue(p[0]) < 0 && p[0] != '=')
            break; // a group that begins with a foreign character ends the text
        int values[4] = {0, 0, 0, 0};
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned char c = p[k];
            if (c == '\0')
                return -1; // group shorter than four characters
            // An "=" leaves its value at 0 and is counted; an alphabet character after it rejects
            // the group.
            if (c == '=') {
                ++padding;
                continue;
            }
            const int v = decodeValue(c);
            if (v < 0 || padding > 0)
                return -1;
            values[k] = v;
        }
        if (padding > 2)
            return -1;
        // Each "=" takes one byte off the three: "TQ==" yields the single byte 0x4D.
        const std::size_t produced = 3 - static_cast<std::size_t>(padding);
        // Checked before any byte of the group is written, so the output is never overrun.
        if (written + produced > capacity)
            return -1;
        const unsigned v = (unsigned(values[0]) << 18) | (unsigned(values[1]) << 12) |
                           (unsigned(values[2]) << 6) | unsigned(values[3]);
        output[written++] = static_cast<unsigned char>(v >> 16);
        if (produced > 1)
            output[written++] = static_cast<unsigned char>((v >> 8) & 0xFF);
        if (produced > 2)
            output[written++] = static_cast<unsigned char>(v & 0xFF);
        p += 4;
        // Keeps the count representable as the int that is returned.
        if (written > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            return -1;
    }
    return static_cast<int>(written);
}

QByteArray base64EncodeData(const QByteArray& data)
{
    if (data.size() > std::numeric_limits<std::int32_t>::max())
        return {};
    std::unique_ptr<char[]> buffer;
    const int length = base64EncodeBytes(reinterpret_cast<const unsigned char*>(data.constData()),
                                         static_cast<std::int32_t>(data.size()), &buffer);
    if (length < 0)
        return {};
    return QByteArray(buffer.get(), length);
}

QByteArray base64DecodeData(const QByteArray& text, bool* ok)
{
    // Three bytes per four characters plus three spare: 8 characters get 9 bytes for at most 6
    // decoded ones.
    QByteArray out(text.size() * 3 / 4 + 3, Qt::Uninitialized);
    // QByteArray's data is zero-terminated, so the text can be handed over as it is.
    const int written =
        base64DecodeString(text.constData(), reinterpret_cast<unsigned char*>(out.data()),
                           static_cast<std::size_t>(out.size()));
    // ok is set on both outcomes; empty text gives an empty array with ok true.
    if (ok)
        *ok = written >= 0;
    if (written < 0)
        return {};
    out.truncate(written);
    return out;
}

namespace Base64Category {

QString base64Encoding(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    // Only the bytes before a zero byte are encoded: "a\0b" encodes as "YQ==", the text of "a"
    // alone.
    const qsizetype zero = utf8.indexOf('\0');
    if (zero >= 0)
        utf8.truncate(zero);
    return QString::fromLatin1(base64EncodeData(utf8));
}

} // namespace Base64Category
