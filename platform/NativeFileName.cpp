/*
 * Carries file-name bytes in a QString and back without loss. decode() passes runs of valid UTF-8
 * through fromUtf8 and turns each other byte into a lone surrogate in U+DC80 to U+DCFF. encode()
 * reverses this by finding those surrogates. display() and hasRawBytes() use the same raw-byte
 * test. Arguments may be decoded once and kept in a function-local static, which
 * processArguments() prefers over Qt's list.
 */
#include "platform/NativeFileName.h"

#include <QCoreApplication>

#include <cerrno>
#include <optional>
#include <unistd.h>
#include <vector>

namespace NativeFileName {

namespace {

constexpr char16_t kRawByteBase = 0xDC00;

// The length of the valid UTF-8 sequence at `i` (1 to 4), or 0 when none starts there:
// overlong forms, surrogates and values past U+10FFFF are no valid UTF-8.
qsizetype validSequence(QByteArrayView bytes, qsizetype i)
{
    const auto at = [&bytes](qsizetype k) { return uchar(bytes[k]); };
    const uchar lead = at(i);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the second byte must be A0 or above, which refuses overlong three-byte forms.
        // After ED it must stay at 9F or below, which refuses the surrogates D800 to DFFF.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 the second byte must be 90 or above, which refuses overlong four-byte forms.
        // After F4 it must stay at 8F or below, which keeps values at U+10FFFF or under.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Continuation bytes 80 to BF, the overlong leads C0 and C1, and F5 to FF never start a
        // sequence.
        return 0;
    }
    // A sequence cut off by the end of the input is invalid, so its lead byte becomes a raw byte.
    if (i + length > bytes.size())
        return 0;
    if (at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    }
    return length;
}

// A low surrogate in that range stands for a byte only where it is alone: after a high
// surrogate it is half of a character outside the basic plane.
bool isRawByte(QStringView name, qsizetype i)
{
    const char16_t c = name[i].unicode();
    // Only U+DC80 to U+DCFF count, because bytes below 0x80 are always valid and decode() never
    // turns them into raw bytes.
    return c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xFF &&
           (i == 0 || !name[i - 1].isHighSurrogate());
}

std::optional<QStringList>& keptArguments()
{
    static std::optional<QStringList> kept;
    return kept;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype start = 0; // of the run of valid UTF-8 not yet added
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = validSequence(bytes, i);
        if (length > 0) {
            i += length;
            continue;
        }
        // Example: for the bytes 61 FF 62, the run "a" is flushed at FF, FF becomes U+DCFF, and
        // start moves past it so that "b" is flushed after the loop.
        name += QString::fromUtf8(bytes.sliced(start, i - start));
        // The byte goes through uchar so that 0xFF adds 255 to the base rather than a negative
        // char value.
        name += QChar(char16_t(kRawByteBase + uchar(bytes[i])));
        start = ++i;
    }
    name += QString::fromUtf8(bytes.sliced(start));
    return name;
}

QByteArray encode(QStringView name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isRawByte(name, i))
            continue;
        bytes += name.sliced(start, i - start).toUtf8();
        // Taking away the base gives back the byte: U+DCFF becomes 0xFF.
        bytes += char(name[i].unicode() - kRawByteBase);
        start = i + 1;
    }
    bytes += name.sliced(start).toUtf8();
    return bytes;
}

bool hasRawBytes(QStringView name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isRawByte(name, i))
            return true;
    }
    return false;
}

QString display(QStringView name)
{
    QString shown = name.toString();
    // Characters are replaced in place, so the result keeps the length of name and each index
    // still matches.
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isRawByte(name, i))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QStringList arguments(int argc, const char* const* argv)
{
    QStringList decoded;
    // The loop stops at the first null pointer even when argc counts more.
    for (int i = 0; i < argc && argv[i]; ++i)
        decoded.append(decode(QByteArrayView(argv[i])));
    return decoded;
}

void keepProcessArguments(int argc, const char* const* argv)
{
    keptArguments() = arguments(argc, argv);
}

QStringList processArguments()
{
    // An empty optional means keepProcessArguments() was never called.
    return keptArguments() ? *keptArguments() : QCoreApplication::arguments();
}

QString currentDirectory()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return decode(QByteArrayView(buffer.data()));
        // Only a buffer that is too small (ERANGE) is retried, doubling from 4096 bytes up to 1
        // MiB. Any other error gives empty text.
        if (errno != ERANGE || buffer.size() >= (std::size_t(1) << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace NativeFileName
