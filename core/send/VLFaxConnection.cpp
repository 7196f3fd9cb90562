#include "core/send/VLFaxConnection.h"

#include "core/files/OBUserDefaults.h"
#include "core/files/TableInBundle.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLFaxHelper.h"
#include "core/render/VLPDFGenerator.h"
#include "core/report/VLFaxReport.h"
#include "core/send/SessionStatusReply.h"
#include "core/service/CVErrorCodes.h"
#include "core/service/CVRestConnection.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"
#include "core/store/VLManagedObjectContext.h"
#include "platform/PhoneNumbers.h"

#include <QDateTime>
#include <QFile>
#include <QFutureWatcher>
#include <QLocale>
#include <QMutexLocker>
#include <QPromise>
#include <QThreadPool>

#include <poppler-qt6.h>

#include <limits>
#include <memory>
#include <optional>
#include <utility>

// The delegate of one service client of the job. It knows which transmission the client's
// requests were made for and passes their messages on only while that transmission is open, so
// a late reply never reaches the next recipient. It is a child of its client and goes with it.
class VLFaxRequestRelay : public QObject, public CVRestConnectionDelegate
{
public:
    VLFaxRequestRelay(VLFaxConnection* job, quint64 transmission, bool statusRequests,
                      CVRestConnection* client)
        : QObject(client), m_job(job), m_transmission(transmission),
          m_statusRequests(statusRequests)
    {
        client->setDelegate(this);
    }

    void didSendFaxFileSucceededWithSessionID(const QString& sessionID) override
    {
        // The client has already asked the session's first status; what fails from here on is
        // a status request.
        m_statusRequests = true;
        if (reachesJob())
            m_job->didSendFaxFileSucceededWithSessionID(sessionID);
    }

    void didReceiveSessionStatus(const QVariantMap& status, const QString& forID) override
    {
        if (reachesJob())
            m_job->didReceiveSessionStatus(status, forID);
    }

    void didFailWithErrorCode(qint64 code) override
    {
        if (reachesJob())
            m_job->applyFailure(m_transmission, code, m_statusRequests);
    }

private:
    [[nodiscard]] bool reachesJob() const { return m_job && m_job->isOpen(m_transmission); }

    QPointer<VLFaxConnection> m_job;
    quint64 m_transmission;
    bool m_statusRequests;
};

namespace {

const QString kSessionStatus = QStringLiteral("SessionStatus");
const QString kStatusCode = QStringLiteral("StatusCode");

// NSString's integerValue: leading blanks, an optional sign, then digits; 0 without digits.
qint64 leadingInteger(const QString& text)
{
    qsizetype index = 0;
    while (index < text.size() && text.at(index).isSpace())
        ++index;
    bool negative = false;
    if (index < text.size() && (text.at(index) == u'+' || text.at(index) == u'-')) {
        negative = text.at(index) == u'-';
        ++index;
    }
    qint64 value = 0;
    constexpr qint64 limit = std::numeric_limits<qint64>::max();
    for (; index < text.size() && text.at(index) >= u'0' && text.at(index) <= u'9'; ++index) {
        const int digit = text.at(index).unicode() - u'0';
        if (value > (limit - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

qint64 integerValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        return leadingInteger(value.toString());
    return value.toLongLong();
}

bool isDictionary(const QVariant& token)
{
    return token.typeId() == QMetaType::QVariantMap || token.typeId() == QMetaType::QVariantHash;
}

QVariant dictionaryValue(const QVariant& token, const QString& key)
{
    return token.typeId() == QMetaType::QVariantHash ? token.toHash().value(key)
                                                     : token.toMap().value(key);
}

// The number as part of a file name: a parsed number passes unchanged; a destination as typed
// loses every character that could make the name a path or an odd name.
QString fileNameSafe(const QString& number)
{
    constexpr qsizetype kMaximumLength = 64;
    QString safe;
    for (const QChar character : number.left(kMaximumLength)) {
        const bool kept =
            character.isLetterOrNumber() || QStringView(u"+-_.()#* ").contains(character);
        safe.append(kept ? character : QChar(u'_'));
    }
    return safe;
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Renderings of send jobs wait for the render lock one after the other on a thread of their
// own: with many jobs at once they would otherwise fill Qt's global pool with threads blocked
// on the lock, and everything else that runs there (the preview, report drawing) would wait
// behind them. Made once and never destroyed, so the application's exit waits for none.
QThreadPool& sendRenderQueue()
{
    static QThreadPool* queue = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        pool->setObjectName(QStringLiteral("send renderings"));
        return pool;
    }();
    return *queue;
}

QVariantMap failedStatus(qint64 code)
{
    return {{kSessionStatus, QStringLiteral("failed")}, {kStatusCode, code}};
}

} // namespace

VLFaxConnection::VLFaxConnection() = default;

VLFaxConnection::~VLFaxConnection() = default;

bool VLFaxConnection::isTrafficTimerActive() const
{
    return m_trafficTimer && m_trafficTimer->isActive();
}

void VLFaxConnection::startSendingFaxForPDFData(const QByteArray& pdfData,
                                                const QVariantList& receiverNumbers)
{
    m_pdfData = pdfData;
    m_receiverNumbers = receiverNumbers;
    if (m_receiverNumbers.isEmpty()) {
        // Nothing to do; the job still ends the way its delegate expects.
        queueAllDone();
        return;
    }
    startSendingFax();
}

QString VLFaxConnection::currentReceiverPhoneNumber() const
{
    if (m_receiverNumbers.isEmpty())
        return QLatin1String("");
    const QVariant& token = m_receiverNumbers.constFirst();
    if (isDictionary(token))
        return dictionaryValue(token, QStringLiteral("unifiedPhoneNumber")).toString();
    if (token.typeId() == QMetaType::QString)
        return token.toString();
    return QLatin1String("");
}

QString VLFaxConnection::currentReceiverABRecordID() const
{
    if (m_receiverNumbers.isEmpty() || !isDictionary(m_receiverNumbers.constFirst()))
        return QLatin1String("");
    return QString::number(
        integerValue(dictionaryValue(m_receiverNumbers.constFirst(), QStringLiteral("uniqueID"))));
}

void VLFaxConnection::startSendingFax()
{
    if (m_receiverNumbers.isEmpty())
        return;
    const quint64 transmission = ++m_transmission;
    m_transmissionOpen = true;
    m_currentFax = nullptr;
    m_currentConnection = nullptr;
    m_destinationNumber = currentReceiverPhoneNumber();

    // The rendering runs on a worker thread so that the main thread stays free; the start goes
    // on in continueSendingFax() once it is done. The parameters are taken now, so the record
    // states what was rendered. The rendering's bytes come back from the renderer itself, read
    // under its lock, so a preview rendering cannot replace the file between writing and
    // reading.
    const RenderParameters parameters{m_documentType, m_documentTypeThreshold};
    auto promise = std::make_shared<QPromise<RenderResult>>();
    auto* watcher = new QFutureWatcher<RenderResult>(this);
    connect(watcher, &QFutureWatcher<RenderResult>::finished, this,
            [this, watcher, transmission, parameters] {
                const RenderResult result =
                    watcher->future().isValid() && watcher->future().resultCount() > 0
                        ? watcher->future().result()
                        : RenderResult{};
                watcher->deleteLater();
                continueSendingFax(transmission, parameters, result);
            });
    watcher->setFuture(promise->future());
    promise->start();
    sendRenderQueue().start(
        [promise, data = m_pdfData, header = VLFaxHelper::pageHeader(), parameters] {
            RenderResult result;
            const std::unique_ptr<Poppler::Document> document = VLPDFGenerator::generatePDFWithData(
                data, header, parameters.documentType, parameters.threshold, &result.rendering,
                &result.blankPages);
            result.pages = document ? document->numPages() : 0;
            promise->addResult(result);
            promise->finish();
        });
}

void VLFaxConnection::continueSendingFax(quint64 transmission, const RenderParameters& parameters,
                                         const RenderResult& rendered)
{
    m_holdMessages = false;
    // Messages held back during the rendering go out now, behind the records made below.
    releaseHeldMessages();
    if (!isOpen(transmission))
        return;

    qint64 failure = 0;
    const auto failWith = [&failure](qint64 code) {
        if (failure == 0)
            failure = code;
    };
    const QByteArray& rendering = rendered.rendering;
    const qint32 pages = rendered.pages;
    // A page the renderer had to leave blank is never faxed as if it had been sent.
    if (rendering.isEmpty() || pages < 1 || !rendered.blankPages.isEmpty())
        failWith(VLFaxConnectionReason::kRenderingFailed);

    UserDefaults& defaults = OBUserDefaults::userDefaults();
    const std::optional<QString> e164 = PhoneNumbers::formatE164(
        m_destinationNumber,
        PhoneNumbers::dialingRegion(defaults.objectForKey(QStringLiteral("localUri")).toString()));
    if (!e164)
        failWith(VLFaxConnectionReason::kInvalidDestination);
    const QString number = e164.value_or(m_destinationNumber);

    VLCoreDataController* store = VLCoreDataController::sharedInstance();
    VLManagedObjectContext* context = store->managedObjectContext();
    Fax* fax = context ? context->insertNewObject<Fax>() : nullptr;
    if (!fax) {
        closeAtOnce(transmission, VLFaxConnectionReason::kNoStore);
        return;
    }
    fax->setContact(currentReceiverABRecordID());
    fax->setNumber(number);
    fax->setLine(defaults.objectForKey(QStringLiteral("localUri")).toString());
    fax->setDate(QDateTime::currentDateTime());
    fax->setSubject(m_coverSubject);
    fax->setCoverSheet(m_useCoverSheet);
    fax->setAlgorithm(parameters.documentType);
    fax->setPages(pages);

    // Two faxes to one number within a second would share a name: the later one gets its own.
    const QString fileName = VLFaxFileManager::uniqueSendFaxFileName(
        QStringLiteral("%1-%2.pdf")
            .arg(QLocale().toString(fax->date(), QStringLiteral("yyyy-MM-dd_HH-mm-ss")),
                 fileNameSafe(number)),
        [context](const QString& name) {
            VLFetchRequest request(QLatin1String(Fax::kEntityName));
            request.predicate = VLPredicate::equal(QStringLiteral("file"), name);
            request.fetchLimit = 1;
            const auto found = context->fetchObjects<Fax>(request);
            return found && !found->isEmpty();
        });
    const QString copyPath = VLFaxFileManager::filePathForTemporarySendFaxFile(fileName);
    if (failure != VLFaxConnectionReason::kRenderingFailed &&
        !VLFaxFileManager::writeFileAtomically(copyPath, rendering))
        failWith(VLFaxConnectionReason::kCopyFailed);

    fax->setFile(VLFaxFileManager::bareFileName(fileName));
    fax->setFileURL(defaults.objectForKey(QStringLiteral("faxReportSavePathData")).toByteArray());
    m_currentFax = fax;
    store->saveMainContext();

    auto* connection = context->insertNewObject<Connection>();
    if (!connection) {
        closeAtOnce(transmission, VLFaxConnectionReason::kNoStore);
        return;
    }
    connection->setFax(fax);
    connection->setBeginDate(QDateTime::currentDateTime());
    connection->setPageRange(pages >= 2 ? QStringLiteral("1-%1").arg(pages) : QStringLiteral("1"));
    connection->setPages(pages);
    store->saveMainContext();
    m_currentConnection = connection;

    std::optional<QByteArray> copy;
    if (failure == 0) {
        copy = readFile(copyPath);
        if (!copy || copy->isEmpty())
            failWith(VLFaxConnectionReason::kCopyFailed);
    }
    if (failure != 0) {
        closeAtOnce(transmission, failure);
        return;
    }

    auto* client = new CVRestConnection;
    new VLFaxRequestRelay(this, transmission, false, client);
    client->sendFaxFileData(*copy, number);
}

void VLFaxConnection::closeAtOnce(quint64 transmission, qint64 reason)
{
    // In the next turn rather than inside this start: the closing starts the next recipient and
    // sends renderPDFReport(), neither of which belongs inside the caller's call into the job.
    QMetaObject::invokeMethod(
        this,
        [this, transmission, reason] {
            if (isOpen(transmission))
                handleSentAndFailedStatus(failedStatus(reason));
        },
        Qt::QueuedConnection);
}

bool VLFaxConnection::isOpen(quint64 transmission) const
{
    return m_transmissionOpen && transmission == m_transmission;
}

void VLFaxConnection::didSendFaxFileSucceededWithSessionID(const QString& sessionID)
{
    const quint64 transmission = m_transmission;
    QMetaObject::invokeMethod(
        this,
        [this, transmission, sessionID] {
            if (isOpen(transmission) && !m_statusAfterSending)
                sessionStarted(sessionID);
        },
        Qt::QueuedConnection);
}

void VLFaxConnection::sessionStarted(const QString& sessionID)
{
    m_sessionID = sessionID;
    if (m_currentConnection)
        m_currentConnection->setSessionID(sessionID);
    VLCoreDataController::sharedInstance()->saveMainContext();
    m_statusAfterSending = true;
    if (m_currentConnection)
        m_currentConnection->setBeginDate(QDateTime::currentDateTime());

    m_trafficTimer = new QTimer(this);
    m_trafficTimer->setInterval(m_trafficInterval);
    connect(m_trafficTimer, &QTimer::timeout, this, &VLFaxConnection::loadTrafficData);
    m_trafficTimer->start();
}

void VLFaxConnection::stopTrafficTimer()
{
    delete m_trafficTimer;
    m_trafficTimer = nullptr;
}

void VLFaxConnection::loadTrafficData()
{
    if (m_sessionID.isEmpty())
        return;
    auto* client = new CVRestConnection;
    new VLFaxRequestRelay(this, m_transmission, true, client);
    client->sessionStatusForID(m_sessionID);
}

void VLFaxConnection::didReceiveSessionStatus(const QVariantMap& status, const QString& forID)
{
    QMetaObject::invokeMethod(
        this, [this, status, forID] { applyStatus(status, forID); }, Qt::QueuedConnection);
}

void VLFaxConnection::applyStatus(const QVariantMap& status, const QString& forID)
{
    if (!m_statusAfterSending || forID != m_sessionID)
        return;
    changeProgressToState(status);
}

void VLFaxConnection::didFailWithErrorCode(qint64 code)
{
    applyFailure(m_transmission, code, m_statusAfterSending);
}

void VLFaxConnection::applyFailure(quint64 transmission, qint64 code, bool fromStatusRequest)
{
    if (!isOpen(transmission))
        return;
    // A status request that got no answer says nothing about the fax; the next tick asks again.
    if (fromStatusRequest && CVErrorCodes::isTransportFailure(code))
        return;
    stopTrafficTimer();
    const qint64 reason = code == 200 ? CVErrorCodes::kNoReadableValue : code;
    QMetaObject::invokeMethod(
        this,
        [this, transmission, reason] {
            if (isOpen(transmission))
                changeProgressToState(failedStatus(reason));
        },
        Qt::QueuedConnection);
}

void VLFaxConnection::changeProgressToState(const QVariantMap& status)
{
    // Without a code the status cannot tell a normal answer from a failure.
    if (!SessionStatusReply::statusCode(status))
        return;
    if (SessionStatusReply::statusCode(status) != 200) {
        handleSentAndFailedStatus(status);
        return;
    }

    const QString sessionStatus = status.value(kSessionStatus).toString();
    const QVariant reason = status.value(QStringLiteral("reason"));
    if (sessionStatus == QLatin1String("queued")) {
        queueProgress(1.0, VLFaxProgressStateQueued,
                      TableInBundle::coreLocalizedString("fax_trasmit_queued"), m_destinationNumber,
                      reason, QLatin1String(""), m_currentFax);
    } else if (sessionStatus == QLatin1String("sending")) {
        if ((m_lastState == QLatin1String("queued") || m_lastState.isEmpty()) &&
            m_currentConnection)
            m_currentConnection->setBeginDate(QDateTime::currentDateTime());
        queueProgress(1.0, VLFaxProgressStateSending,
                      TableInBundle::coreLocalizedString("fax_trasmit_data"), m_destinationNumber,
                      reason, QLatin1String(""), m_currentFax);
    } else if (sessionStatus == QLatin1String("sent") || sessionStatus == QLatin1String("failed")) {
        handleSentAndFailedStatus(status);
    }
    m_lastState = sessionStatus;
}

void VLFaxConnection::handleSentAndFailedStatus(const QVariantMap& status)
{
    if (!m_transmissionOpen)
        return;
    stopTrafficTimer();

    const qint64 statusCode = SessionStatusReply::statusCode(status).value_or(0);
    const bool sent = SessionStatusReply::wasSent(status);
    // The outcome is saved at once: a sent fax whose record cannot be written (a full disk)
    // must not be told as plainly sent.
    bool recorded = true;
    if (m_currentConnection) {
        m_currentConnection->setReason(SessionStatusReply::closingReason(status));
        m_currentConnection->setFinishDate(QDateTime::currentDateTime());
        // In the same save as the outcome: a kill before the report is written leaves the
        // mark, and the next start writes that report.
        if (m_currentFax)
            m_currentFax->setReportPending(true);
        recorded = VLCoreDataController::sharedInstance()->saveMainContext();
    }

    const QString destinationNumber = m_destinationNumber;
    // The record may go while the delegate runs an event loop in the report.
    const QPointer<Fax> fax = m_currentFax;

    // Closed before the report is asked for: a delegate may run an event loop there, and a
    // late reply delivered inside it must find nothing open.
    if (!m_receiverNumbers.isEmpty())
        m_receiverNumbers.removeFirst();
    m_currentConnection = nullptr;
    m_transmissionOpen = false;
    m_statusAfterSending = false;

    if (fax)
        VLFaxReport::generateFaxReportForFax(fax, m_delegate);

    // The outcome waits for the next recipient's records, made once its rendering is done.
    if (!m_receiverNumbers.isEmpty())
        m_holdMessages = true;

    if (sent) {
        const QVariant reason = status.value(QStringLiteral("reason"));
        queueProgress(status.value(QStringLiteral("progress")).toDouble(), VLFaxProgressStateSent,
                      TableInBundle::coreLocalizedString(recorded ? "fax_succeeded"
                                                                  : "fax_sent_not_recorded"),
                      destinationNumber,
                      reason.isValid() ? QVariant(reason.toString()) : QVariant(),
                      QLatin1String(""), fax.data());
    } else {
        const char* cause = CVErrorCodes::causeTextKey(statusCode);
        const QString errorTitle = statusCode == CVErrorCodes::kWrongCredentials
                                       ? TableInBundle::coreLocalizedString("error_auth")
                                   : cause ? TableInBundle::coreLocalizedString(cause)
                                           : QStringLiteral("Error Code: %1").arg(statusCode);
        queueProgress(0.0, VLFaxProgressStateFailed,
                      TableInBundle::coreLocalizedString("fax_failed"), destinationNumber,
                      QVariant(statusCode), errorTitle, fax.data());
    }

    if (m_receiverNumbers.isEmpty()) {
        queueAllDone();
        return;
    }
    startSendingFax();
}

void VLFaxConnection::postMessage(std::function<void()> message)
{
    if (m_holdMessages) {
        m_heldMessages.append(std::move(message));
        return;
    }
    QMetaObject::invokeMethod(this, std::move(message), Qt::QueuedConnection);
}

void VLFaxConnection::releaseHeldMessages()
{
    const QList<std::function<void()>> held = std::exchange(m_heldMessages, {});
    for (const std::function<void()>& message : held)
        QMetaObject::invokeMethod(this, message, Qt::QueuedConnection);
}

void VLFaxConnection::queueAllDone()
{
    // The deletion is asked for only once the message has been delivered: a flush of deferred
    // deletions (which skips other posted events) must not drop the messages still queued.
    postMessage([this] {
        if (m_delegate)
            m_delegate->sendingAllFaxCompleted(this);
        deleteLater();
    });
}

void VLFaxConnection::queueProgress(double progress, VLFaxProgressState state, const QString& title,
                                    const QString& destinationNumber, const QVariant& errorReason,
                                    const QString& errorReasonTitle, Fax* fax)
{
    postMessage([this, progress, state, title, destinationNumber, errorReason, errorReasonTitle,
                 fax = QPointer<Fax>(fax)] {
        if (m_delegate)
            m_delegate->changedProgress(progress, state, title, destinationNumber, errorReason,
                                        errorReasonTitle, fax.data());
    });
}
