#pragma once

#include "core/send/VLFaxConnectionDelegate.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class VLFaxConnection;

// Sends a document to its recipients: makes and answers the send jobs and keeps count of the
// recipients' outcomes across sends that overlap. Everything it needs comes in the request;
// what happened goes out in its signals, for the windows to tell.
class SendWorkflow : public QObject, public VLFaxConnectionDelegate
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray document;     // the working document as it stands
        QVariantList recipients; // RecipientToken list
        bool useCoverSheet = false;
        QString coverSubject;
        qint64 documentType = 0;
        qint64 documentTypeThreshold = 2;
    };

    // The word on a send once its last job has reported all-done.
    struct Summary
    {
        bool quits = false; // "quitOnSuccess" quits now
        QString lastText;   // the last outcome's text, or the whole send's
        // With several recipients: how many went out, and which did not (empty: none failed).
        bool summarised = false;
        QString count;
        QString notSent;
    };

    explicit SendWorkflow(QObject* parent = nullptr);
    ~SendWorkflow() override;

    // Makes, configures and starts a send job for the request's recipients.
    void send(const Request& request);
    // Whether a send has recipients left.
    [[nodiscard]] bool isSending() const { return m_sendsInProgress > 0; }
    // Whether one of this workflow's jobs is sending `fax` (and will tell its outcome).
    [[nodiscard]] bool isSendingFax(const Fax* fax) const;

    void changedProgress(double progress, VLFaxProgressState state, const QString& title,
                         const QString& destinationNumber, const QVariant& errorReason,
                         const QString& errorReasonTitle, Fax* fax) override;
    void sendingAllFaxCompleted(VLFaxConnection* connection) override;
    void renderPDFReport(const QString& html, Fax* fax) override;

    // Whether the user default "quitOnSuccess" is set and true.
    static bool quitsOnSuccess();

Q_SIGNALS:
    // A recipient is queued or being sent: the `recipient`th of `recipientCount` (1-based).
    void progressed(const QString& title, int recipient, int recipientCount);
    // `quitOnSuccess`: the default was set at the outcome; `quits`: the application quits
    // after it (the last recipient, and none failed).
    void recipientSent(const QString& title, const QString& number, bool quitOnSuccess, bool quits);
    void recipientFailed(const QString& title, const QString& number, const QString& reasonTitle);
    void finished(const SendWorkflow::Summary& summary);
    // A job's report, handed over synchronously while the job closes a transmission.
    void reportReady(const QString& html, Fax* fax);

private:
    // The jobs this workflow answers for; their delegate is cleared when it goes, so a late
    // answer reaches no freed object.
    QList<QPointer<VLFaxConnection>> m_sendJobs;
    int m_sendsInProgress = 0; // send jobs that have not reported all-done
    bool m_successQuitPending = false;
    bool m_sendHadFailure = false;
    QString m_lastOutcomeTitle;
    // The recipients of the send in progress and the outcomes told so far, in order.
    int m_sendRecipientCount = 0;
    struct SendOutcome
    {
        QString number;
        bool sent = false;
    };
    QList<SendOutcome> m_sendOutcomes;
};
