// The session state poller: transmissions left open when the application ended during a send
// (a crash, a kill, a power cut) are closed with their report once the service tells that their
// session has ended, and told as a send's outcome is.
#include "app/delegate/AppDelegate.h"

#include "app/base/AppStrings.h"
#include "core/files/TableInBundle.h"
#include "core/send/CVFaxSessionStateQueue.h"
#include "core/service/CVErrorCodes.h"
#include "core/store/Fax.h"
#include "platform/UserDefaults.h"

#include <QLabel>

#include <algorithm>
#include <chrono>

void AppDelegate::startSessionStateQueue()
{
    if (m_sessionStateQueue)
        return;
    // "sessionPollInterval": seconds between two updates; tests shorten it.
    std::chrono::milliseconds interval = CVFaxSessionStateQueue::kDefaultInterval;
    bool valid = false;
    const qint64 seconds = UserDefaults::standardUserDefaults()
                               .objectForKey(QStringLiteral("sessionPollInterval"))
                               .toLongLong(&valid);
    if (valid && seconds > 0)
        interval = std::chrono::seconds(
            std::clamp<qint64>(seconds,
                               std::chrono::duration_cast<std::chrono::seconds>(
                                   CVFaxSessionStateQueue::kMinimumInterval)
                                   .count(),
                               std::chrono::duration_cast<std::chrono::seconds>(
                                   CVFaxSessionStateQueue::kMaximumInterval)
                                   .count()));
    m_sessionStateQueue = new CVFaxSessionStateQueue(interval, this);
    m_sessionStateQueue->setDelegate(this);
    connect(m_sessionStateQueue, &CVFaxSessionStateQueue::transmissionClosed, this,
            &AppDelegate::showClosedTransmission);
}

void AppDelegate::showClosedTransmission(Fax* fax, const QString& reason)
{
    if (!fax || m_sendWorkflow->isSendingFax(fax))
        return;
    const QString notificationTitle = AppStrings::localized("fax_to").arg(fax->number());
    if (reason == QLatin1String("0")) {
        const QString title = TableInBundle::coreLocalizedString("fax_succeeded");
        showNotificationWithTitle(notificationTitle, title);
        showOutcomeBubble(makeOutcomeView(true, title, notificationTitle));
        loadBalance();
        return;
    }
    const QString title = TableInBundle::coreLocalizedString("fax_failed");
    bool isCode = false;
    const qint64 code = reason.toLongLong(&isCode);
    const char* cause = isCode ? CVErrorCodes::causeTextKey(code) : nullptr;
    const QString reasonTitle = isCode && code == CVErrorCodes::kWrongCredentials
                                    ? TableInBundle::coreLocalizedString("error_auth")
                                : cause ? TableInBundle::coreLocalizedString(cause)
                                        : QStringLiteral("Error Code: %1").arg(reason);
    showNotificationWithTitle(notificationTitle, title);
    showOutcomeBubble(
        makeOutcomeView(false, title, notificationTitle + QLatin1Char('\n') + reasonTitle));
    // Below a send's progress, which has the line while it runs.
    if (!isSending())
        faxStatusLabel->setText(title);
}
