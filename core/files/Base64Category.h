#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
namespace Base64Category {

// The UTF-8 bytes of `text`, up to the first zero byte, in Base64.
[[nodiscard]] QString base64Encoding(const QString& text);

} // namespace Base64Category

// Encodes `count` bytes. On success *result holds the text followed by a zero byte, in a
// buffer of count * 4 / 3 + 4 bytes, and the text's length is returned; a count below 1 gives
// the empty text. -1 (and no buffer) when the buffer cannot be had.
int base64EncodeBytes(const unsigned char* bytes, std::int32_t count,
                      std::unique_ptr<char[]>* result);

// Decodes the zero-terminated `text` in groups of four characters into `output`, which holds
// `capacity` bytes (three quarters of the text's length suffice). Decoding ends at the
// terminating zero or at a group that begins with a character that is neither in the alphabet
// nor "=". Returns the number of bytes written, or -1 for a malformed group (shorter than four
// characters, an alphabet character after "=", more than two "=", or any other character
// inside a group) and when `output` is too small.
int base64DecodeString(const char* text, unsigned char* output, std::size_t capacity);

// Convenience over the two routines above.
[[nodiscard]] QByteArray base64EncodeData(const QByteArray& data);
// The decoded bytes, or nullopt-like: `ok` false for malformed text.
[[nodiscard]] QByteArray base64DecodeData(const QByteArray& text, bool* ok = nullptr);
