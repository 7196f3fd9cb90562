#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The user defaults on QSettings (organisation "calnivo", application "Ormelind"; on Linux
// the file ~/.config/calnivo/Ormelind.conf). Registration defaults are held apart, in memory,
// and consulted on read when the settings file has no value for a key. Every member may be
// called from any thread: each call works on its own QSettings, and QSettings objects of one
// process share their state.
class UserDefaults
{
public:
    static UserDefaults& standardUserDefaults();

    void registerDefaults(const QVariantMap& defaults);

    [[nodiscard]] QVariant objectForKey(const QString& key) const;
    [[nodiscard]] bool hasObjectForKey(const QString& key) const;  // stored or registered
    [[nodiscard]] bool isStoredForKey(const QString& key) const;   // stored in the file only
    [[nodiscard]] QString stringForKey(const QString& key) const;  // empty when absent
    [[nodiscard]] QByteArray dataForKey(const QString& key) const; // empty when absent
    [[nodiscard]] bool boolForKey(const QString& key) const;       // false when absent

    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);
    void synchronize();

private:
    UserDefaults() = default;
};
