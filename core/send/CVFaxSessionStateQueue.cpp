/*
 * Polls the service for stored transmissions that have a session but no closing reason, and closes
 * them once a reply says the session ended. Each update fetches up to kFetchLimit open
 * Connections, oldest first, and sends one status request per session on a fresh CVRestConnection
 * whose delegate is this object. A guarded pointer to each client lets the destructor detach it.
 * Replies are deferred to the event loop. recordSessionStatus then stamps reason and finish time
 * on each still-open connection of that session, saves, and builds and announces each affected
 * fax's report.
 */
#include "core/send/CVFaxSessionStateQueue.h"

#include "core/report/VLFaxReport.h"
#include "core/send/SessionStatusReply.h"
#include "core/service/CVRestConnection.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"

namespace {

QList<Connection*> fetchConnections(const VLPredicate& predicate)
{
    VLManagedObjectContext* context =
        VLCoreDataController::sharedInstance()->managedObjectContext();
    // Without a store context there is nothing to poll; the empty list makes the update do
    // nothing.
    if (!context)
        return {};
    VLFetchRequest request{QLatin1String(Connection::kEntityName)};
    request.predicate = predicate;
    request.sortDescriptors = {{QStringLiteral("beginDate"), true}};
    request.fetchLimit = CVFaxSessionStateQueue::kFetchLimit;
    // A failed fetch is treated like a fetch with no matches.
    return context->fetchObjects<Connection>(request).value_or(QList<Connection*>());
}

} // namespace

CVFaxSessionStateQueue::CVFaxSessionStateQueue(std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent)
{
    // The first update runs before the timer starts, so a new poller asks at once rather than
    // after one interval.
    updateOpenSessionStates();
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(interval);
    connect(&_timer, &QTimer::timeout, this, &CVFaxSessionStateQueue::updateOpenSessionStates);
    _timer.start();
}

CVFaxSessionStateQueue::~CVFaxSessionStateQueue()
{
    // Clients can outlive the poller; clearing their delegate means they no longer point at this
    // object.
    for (const QPointer<CVRestConnection>& client : std::as_const(m_clients)) {
        if (client)
            client->setDelegate(nullptr);
    }
}

void CVFaxSessionStateQueue::updateOpenSessionStates()
{
    // Drops entries whose client has been destroyed, so the list holds only clients that may still
    // answer.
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
    // Queued, with copies of the status and ID, so recording runs in a later event-loop turn
    // outside the client's reply handling.
    QMetaObject::invokeMethod(
        this, [this, status, forID] { recordSessionStatus(status, forID); }, Qt::QueuedConnection);
}

void CVFaxSessionStateQueue::recordSessionStatus(const QVariantMap& status,
                                                 const QString& sessionID)
{
    // A running session, or a reply without a status code, leaves the transmission open: it
    // is asked again.
    if (!SessionStatusReply::hasEnded(status))
        return;

    // Computed once for every connection of the session: "0" when sent, "503" for StatusCode 503.
    const QString reason = SessionStatusReply::closingReason(status);
    const QList<Connection*> connections =
        fetchConnections(VLPredicate::equal(QStringLiteral("sessionID"), sessionID));
    // Closed as the send job closes one: with its end and a report to write, saved together
    // before the report is asked for. One closed already (a reply of an earlier update, or
    // the send job's) is left as it is.
    QList<QPointer<Fax>> closed;
    const QDateTime now = QDateTime::currentDateTime();
    for (Connection* connection : connections) {
        // Already closed by the send job or an earlier reply, so its reason and finish date stay
        // untouched.
        if (!connection->reason().isNull())
            continue;
        connection->setReason(reason);
        connection->setFinishDate(now);
        if (Fax* fax = connection->fax()) {
            fax->setReportPending(true);
            closed.append(fax);
        }
    }
    // One save covers all closings and report marks, before any report is generated.
    VLCoreDataController::sharedInstance()->saveMainContext();
    // A fax appears once for each connection closed above.
    for (const QPointer<Fax>& fax : std::as_const(closed)) {
        if (!fax)
            continue;
        VLFaxReport::generateFaxReportForFax(fax, m_delegate);
        // Checked again, as the fax may be gone after the report call.
        if (fax)
            Q_EMIT transmissionClosed(fax, reason);
    }
}
