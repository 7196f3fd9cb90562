#include "core/send/CVFaxSessionStateQueue.h"

#include "core/report/VLFaxReport.h"
#include "core/service/CVRestConnection.h"
#include "core/store/Connection.h"
#include "core/store/VLCoreDataController.h"

namespace {

QList<Connection*> fetchConnections(const VLPredicate& predicate)
{
    VLManagedObjectContext* context =
        VLCoreDataController::sharedInstance()->managedObjectContext();
    if (!context)
        return {};
    VLFetchRequest request{QLatin1String(Connection::kEntityName)};
    request.predicate = predicate;
    request.sortDescriptors = {{QStringLiteral("beginDate"), true}};
    request.fetchLimit = CVFaxSessionStateQueue::kFetchLimit;
    return context->fetchObjects<Connection>(request).value_or(QList<Connection*>());
}

} // namespace

CVFaxSessionStateQueue::CVFaxSessionStateQueue(std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent)
{
    updateOpenSessionStates();
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(interval);
    connect(&_timer, &QTimer::timeout, this, &CVFaxSessionStateQueue::updateOpenSessionStates);
    _timer.start();
}

CVFaxSessionStateQueue::~CVFaxSessionStateQueue()
{
    for (const QPointer<CVRestConnection>& client : std::as_const(m_clients)) {
        if (client)
            client->setDelegate(nullptr);
    }
}

void CVFaxSessionStateQueue::updateOpenSessionStates()
{
    m_clients.removeAll(nullptr);

    const QString reason = QStringLiteral("reason");
    const QString sessionID = QStringLiteral("sessionID");
    const QList<Connection*> open =
        fetchConnections(VLPredicate::isAbsent(reason) && VLPredicate::isPresent(sessionID) &&
                         VLPredicate::notEqual(sessionID, QString(QLatin1String(""))));
    if (open.isEmpty())
        return;

    auto* client = new CVRestConnection;
    client->setDelegate(this);
    m_clients.append(client);
    for (const Connection* connection : open)
        client->sessionStatusForID(connection->sessionID());
}

void CVFaxSessionStateQueue::didReceiveSessionStatus(const QVariantMap& status,
                                                     const QString& forID)
{
    QMetaObject::invokeMethod(
        this, [this, status, forID] { recordSessionStatus(status, forID); }, Qt::QueuedConnection);
}

void CVFaxSessionStateQueue::recordSessionStatus(const QVariantMap& status,
                                                 const QString& sessionID)
{
    bool hasCode = false;
    const qint64 statusCode = status.value(QStringLiteral("StatusCode")).toLongLong(&hasCode);
    // Without a status code the reply cannot tell a failure from a success; the transmission
    // stays open and is asked again.
    if (!hasCode)
        return;

    const QList<Connection*> connections =
        fetchConnections(VLPredicate::equal(QStringLiteral("sessionID"), sessionID));

    const QString sessionStatus = status.value(QStringLiteral("SessionStatus")).toString();
    const bool sent = sessionStatus == QLatin1String("sent");
    const bool ended = statusCode != 200 || sent || sessionStatus == QLatin1String("failed");
    if (ended) {
        const QString reason = sent ? QStringLiteral("0") : QString::number(statusCode);
        for (Connection* connection : connections) {
            connection->setReason(reason);
            if (Fax* fax = connection->fax())
                VLFaxReport::generateFaxReportForFax(fax, m_delegate);
        }
    }
    VLCoreDataController::sharedInstance()->saveMainContext();
}
