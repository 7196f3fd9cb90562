#pragma once

#include "core/send/VLFaxConnectionDelegate.h"
#include "core/service/CVErrorCodes.h"
#include "core/service/CVRestConnectionDelegate.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>

// The send job: carries one PDF document to an ordered list of recipients, one fax session
// after the other. For each recipient it renders the document into the fax look, records a Fax
// and a Connection, keeps a copy of the rendering beside the history store and asks the service
// for a session; it then polls the session's status, reports progress to its delegate, closes
// the transmission with its outcome and the report, and goes on with the next recipient.
//
// Contract:
// - Make it with `new` on the main thread, configure it, call startSendingFaxForPDFData() once
//   and keep no reference: the job deletes itself (deleteLater) once its queued
//   sendingAllFaxCompleted() has been delivered.
// - Everything runs on the main thread except the rendering, which runs on a worker thread
//   under the render lock; the per-recipient start goes on on the main thread once it is done.
//   Messages produced while a rendering runs (the outcome of the transmission just closed) are
//   held until the next recipient's records exist, so they arrive as they would had the
//   rendering run on the main thread.
// - A recipient token is a QString (the number as typed) or a QVariantMap with the keys
//   "unifiedPhoneNumber" and "uniqueID".
// - Replies of the service are applied only to the transmission they belong to: a status only
//   while its session runs, a failure only while the transmission its request was made for is
//   open. A transport failure (-2 to -6) of a status request is not a failure of the fax:
//   polling goes on; of a session start it closes the transmission with its code as reason.
// - A status without an integer "StatusCode" is not acted upon (no message, `lastState` kept);
//   the next tick asks again.
class VLFaxConnection : public QObject, public CVRestConnectionDelegate
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultTrafficInterval{4000};

    VLFaxConnection();
    ~VLFaxConnection() override;

    [[nodiscard]] VLFaxConnectionDelegate* delegate() const { return m_delegate; }
    void setDelegate(VLFaxConnectionDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] qint64 documentType() const { return m_documentType; }
    void setDocumentType(qint64 documentType) { m_documentType = documentType; }
    [[nodiscard]] qint64 documentTypeThreshold() const { return m_documentTypeThreshold; }
    void setDocumentTypeThreshold(qint64 threshold) { m_documentTypeThreshold = threshold; }
    [[nodiscard]] bool useCoverSheet() const { return m_useCoverSheet; }
    void setUseCoverSheet(bool useCoverSheet) { m_useCoverSheet = useCoverSheet; }
    [[nodiscard]] QString coverSubject() const { return m_coverSubject; }
    void setCoverSubject(const QString& coverSubject) { m_coverSubject = coverSubject; }
    [[nodiscard]] QByteArray pdfData() const { return m_pdfData; }
    void setPdfData(const QByteArray& pdfData) { m_pdfData = pdfData; }
    // The recipients still to do; element 0 is the one in progress.
    [[nodiscard]] QVariantList receiverNumbers() const { return m_receiverNumbers; }
    void setReceiverNumbers(const QVariantList& receiverNumbers)
    {
        m_receiverNumbers = receiverNumbers;
    }
    [[nodiscard]] QString destinationNumber() const { return m_destinationNumber; }
    void setDestinationNumber(const QString& number) { m_destinationNumber = number; }
    [[nodiscard]] Fax* currentFax() const { return m_currentFax; }
    void setCurrentFax(Fax* fax) { m_currentFax = fax; }
    // None once the transmission in progress has been closed.
    [[nodiscard]] Connection* currentConnection() const { return m_currentConnection; }
    void setCurrentConnection(Connection* connection) { m_currentConnection = connection; }
    // The identifier of the last session started; kept after its transmission closed.
    [[nodiscard]] QString sessionID() const { return m_sessionID; }
    void setSessionID(const QString& sessionID) { m_sessionID = sessionID; }
    // The last "SessionStatus" acted on; never reset between recipients.
    [[nodiscard]] QString lastState() const { return m_lastState; }
    void setLastState(const QString& lastState) { m_lastState = lastState; }

    // The interval of the status timer of sessions started from now on.
    [[nodiscard]] std::chrono::milliseconds trafficInterval() const { return m_trafficInterval; }
    void setTrafficInterval(std::chrono::milliseconds interval) { m_trafficInterval = interval; }
    // Whether the status timer runs (a session is running).
    [[nodiscard]] bool isTrafficTimerActive() const;

    // Keeps the bytes and a copy of `receiverNumbers` (at least one), then starts the first
    // recipient before it returns.
    void startSendingFaxForPDFData(const QByteArray& pdfData, const QVariantList& receiverNumbers);
    // The per-recipient start for recipient 0: its rendering begins, the rest follows when it
    // is done.
    void startSendingFax();

    // Of recipient 0: a dictionary's "unifiedPhoneNumber", a text itself, else empty.
    [[nodiscard]] QString currentReceiverPhoneNumber() const;
    // Of recipient 0: a dictionary's "uniqueID" as a decimal integer ("0" for text that does
    // not start with digits), else empty.
    [[nodiscard]] QString currentReceiverABRecordID() const;

    // The messages of a service client, about the transmission in progress. The job's own
    // clients reach these only while the transmission their request was made for is open.
    void didSendFaxFileSucceededWithSessionID(const QString& sessionID) override;
    void didReceiveSessionStatus(const QVariantMap& status, const QString& forID) override;
    void didFailWithErrorCode(qint64 code) override;

    // The status timer's tick: asks the status of `sessionID` (nothing while it is empty).
    void loadTrafficData();
    // The progress step for one status of the running session.
    void changeProgressToState(const QVariantMap& status);
    // Closes the transmission in progress with `status`.
    void handleSentAndFailedStatus(const QVariantMap& status);

private:
    friend class VLFaxRequestRelay;

    struct RenderParameters
    {
        qint64 documentType = 0;
        qint64 threshold = 2;
    };
    struct RenderResult
    {
        QByteArray rendering;
        qint32 pages = 0;
        QList<int> blankPages;
    };

    void continueSendingFax(quint64 transmission, const RenderParameters& parameters,
                            const RenderResult& rendered);
    void postMessage(std::function<void()> message);
    void releaseHeldMessages();

    void sessionStarted(const QString& sessionID);
    void applyStatus(const QVariantMap& status, const QString& forID);
    void applyFailure(quint64 transmission, qint64 code, bool fromStatusRequest);
    void closeAtOnce(quint64 transmission, qint64 reason);
    void stopTrafficTimer();
    [[nodiscard]] bool isOpen(quint64 transmission) const;
    void queueAllDone();
    void queueProgress(double progress, VLFaxProgressState state, const QString& title,
                       const QString& destinationNumber, const QVariant& errorReason,
                       const QString& errorReasonTitle, Fax* fax);

    VLFaxConnectionDelegate* m_delegate = nullptr;
    qint64 m_documentType = 0;
    qint64 m_documentTypeThreshold = 2;
    bool m_useCoverSheet = false;
    QString m_coverSubject;
    QByteArray m_pdfData;
    QVariantList m_receiverNumbers;
    QString m_destinationNumber;
    QPointer<Fax> m_currentFax;
    QPointer<Connection> m_currentConnection;
    QString m_sessionID{QLatin1String("")};
    QString m_lastState{QLatin1String("")};

    QTimer* m_trafficTimer = nullptr;
    bool m_statusAfterSending = false;
    std::chrono::milliseconds m_trafficInterval = kDefaultTrafficInterval;
    // Counts the per-recipient starts; requests carry the number of the one they were made for.
    quint64 m_transmission = 0;
    // Whether transmission m_transmission is open (requested or running).
    bool m_transmissionOpen = false;
    // Set from the closing of a transmission with recipients left until the next recipient's
    // records exist; messages meanwhile wait in m_heldMessages.
    bool m_holdMessages = false;
    QList<std::function<void()>> m_heldMessages;
};
