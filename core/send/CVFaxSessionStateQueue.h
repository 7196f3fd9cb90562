#pragma once

#include "core/service/CVRestConnectionDelegate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class CVRestConnection;
class Fax;
class VLFaxReportDelegate;

// Brings the open transmissions of the history store up to date. An open transmission is a
// Connection without a reason whose sessionID is present and not empty. Each update asks the
// service for the status of the (at most 500) oldest open transmissions by beginDate, all on one
// CVRestConnection; a reply telling that a session has ended (SessionStatusReply::hasEnded)
// closes every open stored transmission of that session with the reason the send job would record
// (SessionStatusReply::closingReason) and its finish date, rebuilds its fax's report for
// `delegate` and tells it through transmissionClosed. Failed requests
// change nothing; the transmission is asked again next time.
//
// Lives on the main thread, which owns the store's main context. It runs one update when made
// and then one per interval until it is destroyed; there is nothing to drive.
class CVFaxSessionStateQueue : public QObject, public CVRestConnectionDelegate
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultInterval{60 * 1000};
    static constexpr int kFetchLimit = 500;
    // The bounds of an interval taken from the settings: a timer counts milliseconds in a
    // signed 32-bit number, so a longer interval would wrap round.
    static constexpr std::chrono::milliseconds kMinimumInterval{1000};
    static constexpr std::chrono::milliseconds kMaximumInterval{24 * 60 * 60 * 1000};

    explicit CVFaxSessionStateQueue(std::chrono::milliseconds interval = kDefaultInterval,
                                    QObject* parent = nullptr);
    ~CVFaxSessionStateQueue() override;

    // Receives renderPDFReport() for every report the poller rebuilds; not owned.
    [[nodiscard]] VLFaxReportDelegate* delegate() const { return m_delegate; }
    void setDelegate(VLFaxReportDelegate* delegate) { m_delegate = delegate; }

    [[nodiscard]] std::chrono::milliseconds interval() const { return _timer.intervalAsDuration(); }

    // One update: fetches the open transmissions and asks the status of each.
    void updateOpenSessionStates();

    // Arrives inside the client's reply handling; the outcome is recorded in a later turn of the
    // main thread's event loop.
    void didReceiveSessionStatus(const QVariantMap& status, const QString& forID) override;

Q_SIGNALS:
    // A transmission of `fax` was closed by a reply: `reason` "0" when it was sent, else the
    // failure code. Its report has been handed to the delegate before.
    void transmissionClosed(Fax* fax, const QString& reason);

private:
    void recordSessionStatus(const QVariantMap& status, const QString& sessionID);

    QTimer _timer;
    VLFaxReportDelegate* m_delegate = nullptr;
    // Clients that may still answer; their delegate is cleared when the poller goes first.
    QList<QPointer<CVRestConnection>> m_clients;
};
