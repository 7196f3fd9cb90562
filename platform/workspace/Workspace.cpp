/*
 * Opens URLs through the desktop or a test hook, and shows files in the file manager over the
 * session bus. The hook is one process-wide function that openURL consults before
 * QDesktopServices. activateFileViewerSelectingURLs falls back to openURL on the first file's
 * folder.
 */
#include "platform/workspace/Workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace {
std::function<bool(const QUrl&)>& openHandler()
{
    // Stays empty until a test sets it. While it is non-empty, it replaces the desktop for every
    // valid URL.
    static std::function<bool(const QUrl&)> handler;
    return handler;
}
} // namespace

bool Workspace::openURL(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (openHandler())
        return openHandler()(url);
    return QDesktopServices::openUrl(url);
}

void Workspace::activateFileViewerSelectingURLs(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // The file manager service must be either running or startable on demand.
    if (bus.isConnected() && bus.interface() &&
        (bus.interface()->isServiceRegistered(service).value() ||
         bus.interface()->activatableServiceNames().value().contains(service))) {
        QStringList uris;
        for (const QUrl& url : urls)
            uris.append(url.toString(QUrl::FullyEncoded));
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                           service, QStringLiteral("ShowItems"));
        // ShowItems takes the URIs and a startup id, left empty here.
        call << uris << QString();
        bus.asyncCall(call);
        return;
    }
    // Only the first URL counts: for /home/a/b.txt this opens /home/a.
    openURL(QUrl::fromLocalFile(QFileInfo(urls.first().toLocalFile()).absolutePath()));
}

void Workspace::setOpenHandlerForTesting(std::function<bool(const QUrl&)> handler)
{
    openHandler() = std::move(handler);
}
