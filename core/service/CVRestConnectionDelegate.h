#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

// The messages of a CVRestConnection. A delegate overrides the messages it wants; the others
// do nothing, so a failure that a delegate does not take is dropped.
//
// Where they arrive (both on the main thread, as Qt runs all replies there):
// - didSendFaxFileSucceededWithSessionID() and didReceiveSessionStatus() are sent directly from
//   the reply handling, while the client is still working on that reply;
// - didReceiveOwnUriList(), didReceiveBalance() and didFailWithErrorCode() are queued to the
//   main thread's event loop and arrive in a later turn.
// A reply value is the decoded XML-RPC struct.
class CVRestConnectionDelegate
{
public:
    virtual ~CVRestConnectionDelegate() = default;

    // A session start succeeded; the client has already asked the first status of it.
    virtual void didSendFaxFileSucceededWithSessionID(const QString& /*sessionID*/) {}
    // `forID` is the identifier the request asked for, whatever the struct holds.
    virtual void didReceiveSessionStatus(const QVariantMap& /*status*/, const QString& /*forID*/) {}
    virtual void didReceiveOwnUriList(const QVariantMap& /*ownUriList*/) {}
    virtual void didReceiveBalance(const QVariantMap& /*balance*/) {}
    // An HTTP status other than 200, an XML-RPC fault code, or one of CVErrorCodes.
    virtual void didFailWithErrorCode(qint64 /*code*/) {}
};
