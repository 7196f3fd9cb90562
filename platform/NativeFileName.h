#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// File names and command-line arguments are bytes; most are UTF-8, but nothing makes them so.
// A name is carried in a QString losslessly: each byte that is not part of valid UTF-8 stands
// as the lone low surrogate U+DC80 + byte (no valid UTF-8 decodes to one), and turns back into
// that very byte when the file is opened. Valid UTF-8 decodes as it always did.
namespace NativeFileName {

[[nodiscard]] QString decode(QByteArrayView bytes);

// The bytes `name` stands for; the inverse of decode().
[[nodiscard]] QByteArray encode(QStringView name);

// Whether `name` holds bytes that are not UTF-8 (such a name cannot travel as a D-Bus string).
[[nodiscard]] bool hasRawBytes(QStringView name);

// For people and logs: each raw byte shown as U+FFFD.
[[nodiscard]] QString display(QStringView name);

// The arguments of `argv`, decoded one by one.
[[nodiscard]] QStringList arguments(int argc, const char* const* argv);

// The process's arguments as main() kept them after QApplication took its own options out;
// without kept ones, QCoreApplication::arguments().
void keepProcessArguments(int argc, const char* const* argv);
[[nodiscard]] QStringList processArguments();

// The current folder, decoded; empty when it cannot be told.
[[nodiscard]] QString currentDirectory();

} // namespace NativeFileName
