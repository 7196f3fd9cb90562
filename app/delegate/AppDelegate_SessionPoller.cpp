// The session state poller: transmissions left open when the application ended during a send
// (a crash, a kill, a power cut) are closed with their report once the service tells that their
// session has ended.
#include "app/delegate/AppDelegate.h"

#include "core/send/CVFaxSessionStateQueue.h"
#include "platform/UserDefaults.h"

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
}
