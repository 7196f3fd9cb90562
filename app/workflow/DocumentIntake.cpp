#include "app/workflow/DocumentIntake.h"

#include "core/files/OBApplicationHelper.h"
#include "core/render/PageTreeRepair.h"
#include "platform/RegularFile.h"
#include "platform/WorkHook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

WorkHook s_hook;

} // namespace

DocumentIntake::DocumentIntake(qint64 maxBytes, QThreadPool* worker, QObject* parent)
    : QObject(parent), m_maxBytes(maxBytes), m_worker(worker)
{}

DocumentIntake::DocumentIntake(qint64 maxBytes, QObject* parent)
    : QObject(parent), m_maxBytes(maxBytes), m_worker(&m_ownWorker)
{
    m_ownWorker.setMaxThreadCount(1);
    m_ownWorker.setObjectName(QStringLiteral("DocumentIntake"));
}

DocumentIntake::~DocumentIntake()
{
    // A write under way finishes: the working document is never left to a thread that outlives
    // its owner.
    m_worker->waitForDone();
}

void DocumentIntake::start(const QString& path, const QVariant& tag)
{
    const quint64 ticket = ++m_asked;
    const qint64 maxBytes = m_maxBytes;
    m_worker->start([this, ticket, path, tag, maxBytes] {
        s_hook.call();
        Result result;
        result.path = path;
        result.tag = tag;
        const std::optional<QByteArray> bytes = RegularFile::read(path, maxBytes, &result.reason);
        if (bytes) {
            result.read = true;
            // The working files' folder is made by the history store at start-up; intake must
            // not depend on that having worked.
            OBApplicationHelper::makeApplicationSupportFolder();
            // A false page count is put right in the working document, so its pages are the
            // ones that page moves, deletions and the send see.
            VLFaxFileManager::writeOriginaleFileForData(
                PageTreeRepair::withTruePageCount(*bytes).value_or(*bytes), &result.failure);
        }
        // This object outlives the job (its destructor waits for it); a call still queued when
        // it goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, ticket, result] { deliver(ticket, result); }, Qt::QueuedConnection);
    });
}

void DocumentIntake::deliver(quint64 ticket, const Result& result)
{
    if (ticket <= m_answered)
        return; // answered already by finish()
    if (ticket != m_asked)
        return; // overtaken by a later intake, which will answer
    m_answered = ticket;
    Q_EMIT finished(result);
}

void DocumentIntake::finish()
{
    if (!isRunning())
        return;
    m_worker->waitForDone();
    // The answers are queued for this thread by now; the last one's is given here.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void DocumentIntake::setWorkHook(std::function<void()> hook)
{
    s_hook.set(std::move(hook));
}
