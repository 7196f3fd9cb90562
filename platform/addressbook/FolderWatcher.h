#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// Watches folders, not files, through one inotify instance: what changes inside a folder is
// reported for the folder's entries, so a book of many files costs one watch per folder and a
// single instance of the user's few. Lives on the thread that made it.
class FolderWatcher : public QObject
{
    Q_OBJECT
public:
    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // False when the system gave no inotify instance; then nothing is reported.
    [[nodiscard]] bool isValid() const { return m_fd >= 0; }
    // Watches exactly these folders from now on; answers the ones that could not be watched.
    QStringList setFolders(const QStringList& folders);
    [[nodiscard]] QStringList folders() const { return m_wdByFolder.keys(); }
    // Files whose names end otherwise (case aside) are not reported, nor are hidden entries;
    // empty: every file.
    void setFileSuffix(const QString& suffix) { m_fileSuffix = suffix; }

Q_SIGNALS:
    // A file in a watched folder was written and closed, or its attributes changed.
    void fileChanged(const QString& path);
    // A file or folder in the folder was added, removed or renamed, or the folder itself went.
    // An empty path: events were lost, every folder may have changed.
    void folderChanged(const QString& path);

private:
    void readEvents();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QString m_fileSuffix;
    QHash<QString, int> m_wdByFolder;
    QHash<int, QString> m_folderByWd;
};
