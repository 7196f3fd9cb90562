#include "app/roles/SendWorkflow.h"

#include "app/addressbook/NumberDisplay.h"
#include "app/base/AppStrings.h"
#include "core/send/VLFaxConnection.h"
#include "platform/UserDefaults.h"

#include <algorithm>

SendWorkflow::SendWorkflow(QObject* parent) : QObject(parent) {}

SendWorkflow::~SendWorkflow()
{
    for (const QPointer<VLFaxConnection>& job : std::as_const(m_sendJobs)) {
        if (job)
            job->setDelegate(nullptr);
    }
}

void SendWorkflow::send(const Request& request)
{
    if (m_sendsInProgress++ == 0) {
        m_successQuitPending = false;
        m_sendHadFailure = false;
        m_sendRecipientCount = 0;
        m_sendOutcomes.clear();
    }
    m_sendRecipientCount += int(request.recipients.size());

    auto* job = new VLFaxConnection;
    job->setDelegate(this);
    m_sendJobs.removeAll(nullptr);
    m_sendJobs.append(job);
    job->setDocumentType(request.documentType);
    job->setDocumentTypeThreshold(request.documentTypeThreshold);
    job->setUseCoverSheet(request.useCoverSheet);
    job->setCoverSubject(request.coverSubject);
    // The job renders off the main thread and deletes itself once it has reported all-done.
    job->startSendingFaxForPDFData(request.document, request.recipients);
}

bool SendWorkflow::isSendingFax(const Fax* fax) const
{
    return fax && std::any_of(m_sendJobs.cbegin(), m_sendJobs.cend(),
                              [fax](const QPointer<VLFaxConnection>& job) {
                                  return job && job->currentFax() == fax;
                              });
}

bool SendWorkflow::quitsOnSuccess()
{
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    return defaults.hasObjectForKey(QStringLiteral("quitOnSuccess")) &&
           defaults.boolForKey(QStringLiteral("quitOnSuccess"));
}

void SendWorkflow::renderPDFReport(const QString& html, Fax* fax)
{
    Q_EMIT reportReady(html, fax);
}

void SendWorkflow::changedProgress(double progress, VLFaxProgressState state, const QString& title,
                                   const QString& destinationNumber, const QVariant& errorReason,
                                   const QString& errorReasonTitle, Fax* fax)
{
    Q_UNUSED(progress)
    Q_UNUSED(errorReason)
    Q_UNUSED(fax)
    switch (state) {
    case VLFaxProgressStateQueued:
    case VLFaxProgressStateSending:
        Q_EMIT progressed(title, int(m_sendOutcomes.size()) + 1, m_sendRecipientCount);
        break;
    case VLFaxProgressStateSent: {
        m_sendOutcomes.append({destinationNumber, true});
        m_lastOutcomeTitle = title;
        const bool quitOnSuccess = quitsOnSuccess();
        // The quit only where it follows: the last recipient, and none failed.
        const bool quits =
            quitOnSuccess && !m_sendHadFailure && m_sendOutcomes.size() >= m_sendRecipientCount;
        m_successQuitPending = m_successQuitPending || quits;
        Q_EMIT recipientSent(title, destinationNumber, quitOnSuccess, quits);
        break;
    }
    case VLFaxProgressStateFailed:
        m_sendOutcomes.append({destinationNumber, false});
        m_sendHadFailure = true;
        m_successQuitPending = false;
        m_lastOutcomeTitle = title;
        Q_EMIT recipientFailed(title, destinationNumber, errorReasonTitle);
        break;
    }
}

void SendWorkflow::sendingAllFaxCompleted(VLFaxConnection* connection)
{
    Q_UNUSED(connection)
    // A send started while another ran goes on until both are done.
    if (m_sendsInProgress > 0 && --m_sendsInProgress > 0)
        return;
    Summary summary;
    // "quitOnSuccess" quits once every recipient has been handled, and only when none failed:
    // a failure stays on screen for the user to see.
    summary.quits = m_successQuitPending && !m_sendHadFailure;
    summary.lastText = m_lastOutcomeTitle;

    // With several recipients the last word is the whole send's: how many went out, and which
    // did not. One recipient's outcome alone would tell a mixed send as sent.
    if (m_sendRecipientCount > 1 && !m_sendOutcomes.isEmpty()) {
        QStringList failed;
        for (const SendOutcome& outcome : std::as_const(m_sendOutcomes)) {
            if (!outcome.sent)
                failed.append(NumberDisplay::shown(outcome.number));
        }
        summary.summarised = true;
        summary.count = AppStrings::localized("fax_sent_count")
                            .arg(m_sendOutcomes.size() - failed.size())
                            .arg(m_sendRecipientCount);
        summary.notSent =
            failed.isEmpty()
                ? QString()
                : AppStrings::localized("fax_not_sent_to").arg(failed.join(QStringLiteral(", ")));
        summary.lastText = summary.notSent.isEmpty()
                               ? summary.count
                               : summary.count + QStringLiteral(" ") + summary.notSent;
    }
    m_lastOutcomeTitle.clear();
    m_successQuitPending = false;
    Q_EMIT finished(summary);
}
