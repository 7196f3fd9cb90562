/*
 * Implements user defaults over QSettings. A read falls back from the settings file to an
 * in-memory map of registered defaults, which has its own mutex. A write goes straight to the
 * file. Each call builds a fresh QSettings through settings(), which prepares the file before the
 * object that reads or writes it is made.
 */
#include "platform/UserDefaults.h"

#include "platform/PrivateFiles.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

QMutex s_registeredMutex;
QVariantMap s_registered;

// The settings hold the account's name and numbers. The file is made 0600 before Qt first
// writes it; Qt keeps an existing file's mode when it replaces the file.
QSettings settings()
{
    // This QSettings is a temporary used only to learn the file's name; it is gone before the
    // returned object is built.
    PrivateFiles::prepareFile(
        QSettings(QStringLiteral("calnivo"), QStringLiteral("Ormelind")).fileName());
    return QSettings(QStringLiteral("calnivo"), QStringLiteral("Ormelind"));
}

} // namespace

UserDefaults& UserDefaults::standardUserDefaults()
{
    static UserDefaults defaults;
    return defaults;
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    QMutexLocker lock(&s_registeredMutex);
    // insert replaces an existing entry, so registering a key again keeps the latest value.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        s_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    // A value stored in the file always wins over a registered default for the same key.
    const QVariant stored = settings().value(key);
    if (stored.isValid())
        return stored;
    QMutexLocker lock(&s_registeredMutex);
    return s_registered.value(key);
}

bool UserDefaults::hasObjectForKey(const QString& key) const
{
    return objectForKey(key).isValid();
}

bool UserDefaults::isStoredForKey(const QString& key) const
{
    return settings().contains(key);
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.canConvert<QString>() ? value.toString() : QString();
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    return objectForKey(key).toByteArray();
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    // A string is read as text. For example, " Yes", "TRUE" and "2" give true, while "no", "" and
    // "abc" give false, because toInt returns 0 when parsing fails.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("yes") || text.toInt() != 0;
    }
    return value.toBool();
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    // An invalid QVariant removes the key, so a registered default for it shows through again.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    settings().setValue(key, value);
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    settings().remove(key);
}

void UserDefaults::synchronize()
{
    settings().sync();
}
