#pragma once

#include "core/report/VLFaxReportDelegate.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

class Fax;
class VLFaxConnection;

// The state in a progress message of a send job.
enum VLFaxProgressState : qint32
{
    VLFaxProgressStateFailed = -1,
    VLFaxProgressStateQueued = 0,
    VLFaxProgressStateSending = 1,
    VLFaxProgressStateSent = 2,
};

// The messages of a send job (VLFaxConnection). Both are queued to the main thread's event loop
// in the order the job produces them, so neither arrives inside a call the delegate makes into
// the job. The job hands the same delegate to the report builder, so renderPDFReport() arrives
// here as well: synchronously, while the job closes a transmission, before that transmission's
// outcome message.
//
// By the time renderPDFReport() arrives, the transmission is already closed: its Connection
// holds its outcome and finish date, and the job no longer has it as currentConnection(). The
// delegate may show a modal dialog or run a nested event loop there; replies about the closed
// transmission that arrive meanwhile are ignored, and the next recipient is started only once
// renderPDFReport() has returned. It must not delete the job, nor call into it to start sending.
class VLFaxConnectionDelegate : public VLFaxReportDelegate
{
public:
    // `progress` is 1.0 in the states queued and sending, the status's "progress" member when
    // sent, 0.0 when failed. `destinationNumber` is the number as the recipient token gave it.
    // `errorReason` is the status's "reason" (queued, sending: as received; sent: as text;
    // invalid when absent) or the failure code as qint64 (failed). `errorReasonTitle` is empty
    // except when failed. `fax` is the record of the transmission the message is about; it is
    // null when the record no longer exists or could not be made.
    virtual void changedProgress(double progress, VLFaxProgressState state, const QString& title,
                                 const QString& destinationNumber, const QVariant& errorReason,
                                 const QString& errorReasonTitle, Fax* fax)
    {
        Q_UNUSED(progress)
        Q_UNUSED(state)
        Q_UNUSED(title)
        Q_UNUSED(destinationNumber)
        Q_UNUSED(errorReason)
        Q_UNUSED(errorReasonTitle)
        Q_UNUSED(fax)
    }

    // Every recipient has been handled. The job deletes itself once this message has been
    // delivered; it must not be kept.
    virtual void sendingAllFaxCompleted(VLFaxConnection* connection) { Q_UNUSED(connection) }
};
