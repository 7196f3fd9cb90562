/*
 * Keeps one QTranslator per folder, catalog and locale name in a cache guarded by one mutex.
 * text() fetches or loads the translator and falls back to the key. reset() empties the cache, so
 * the next lookup loads again.
 */
#include "platform/LocalizedStrings.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QTranslator>

#include <memory>

namespace {

QMutex s_mutex;
// Shared ownership lets text() keep using a translator even if reset() drops it from the cache
// meanwhile.
QHash<QString, std::shared_ptr<QTranslator>> s_catalogs;

std::shared_ptr<QTranslator> catalogFor(const QString& folder, const QString& catalog)
{
    const QLocale locale;
    // The locale name is part of the key, so changing the default locale loads a fresh catalog
    // even without reset().
    const QString cacheKey =
        folder + QLatin1Char('\n') + catalog + QLatin1Char('\n') + locale.name();
    QMutexLocker lock(&s_mutex);
    auto it = s_catalogs.constFind(cacheKey);
    if (it != s_catalogs.constEnd())
        return it.value();
    auto translator = std::make_shared<QTranslator>();
    if (!translator->load(locale, catalog, QStringLiteral("_"), folder))
        (void)translator->load(catalog + QStringLiteral("_en"), folder);
    s_catalogs.insert(cacheKey, translator);
    return translator;
}

} // namespace

namespace LocalizedStrings {

QString text(const QString& folder, const QString& catalog, const char* key)
{
    const auto translator = catalogFor(folder, catalog);
    const QString found = translator->translate(nullptr, key);
    return found.isEmpty() ? QString::fromUtf8(key) : found;
}

void reset()
{
    QMutexLocker lock(&s_mutex);
    s_catalogs.clear();
}

} // namespace LocalizedStrings
