#pragma once

#include "core/files/VLFaxFileManager.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariant>

#include <functional>

// Takes documents in off the main thread: each is read (a regular file of bounded size) and
// written as the working document "_orgfile.pdf". Intakes run one after another on one worker,
// in the order they were asked for, so the working document ends as the last one wrote it.
// Only the last intake asked for is answered, on this object's thread: an earlier one was
// overtaken, and its file is replaced by the later one's.
class DocumentIntake : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        QString path;      // as asked for
        bool read = false; // the file was read and its bytes handed to the write
        QString reason;    // why it could not be read
        VLFaxFileManager::WriteFailure failure = VLFaxFileManager::WriteFailure::None;
        QVariant tag; // as given to start()
    };

    // The intakes run on `worker` (one thread, shared in turn with the other work on the
    // working files), which must outlive this object.
    DocumentIntake(qint64 maxBytes, QThreadPool* worker, QObject* parent = nullptr);
    // The intakes run on a worker of this object's own.
    explicit DocumentIntake(qint64 maxBytes, QObject* parent = nullptr);
    ~DocumentIntake() override;

    // Starts taking in `path`; `tag` comes back with its answer.
    void start(const QString& path, const QVariant& tag = {});
    // Whether an intake is under way or its answer not yet given.
    [[nodiscard]] bool isRunning() const { return m_asked != m_answered; }
    // Waits for every intake under way and gives the last one's answer now, before returning:
    // for whoever is about to change the working document.
    void finish();

    // Called on the worker before each intake, for tests that hold one under way.
    static void setWorkHook(std::function<void()> hook);

Q_SIGNALS:
    void finished(const DocumentIntake::Result& result);

private:
    void deliver(quint64 ticket, const Result& result);

    qint64 m_maxBytes;
    QThreadPool m_ownWorker; // unused when given another
    QThreadPool* m_worker;
    quint64 m_asked = 0;    // tickets handed out
    quint64 m_answered = 0; // the last ticket answered (or overtaken)
};
