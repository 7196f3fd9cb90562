#pragma once

#include <QString>
#include <QTest>

// Status replies that end a session, and the reason the history records for each. The send
// job and the session poller are both tested on these rows: one reply, one history entry.
// Columns: "status" (SessionStatus), "statusCode" (StatusCode), "reason".
inline void addSessionEndingReplies()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("statusCode");
    QTest::addColumn<QString>("reason");

    QTest::newRow("sent") << QStringLiteral("sent") << qint64(200) << QStringLiteral("0");
    QTest::newRow("sent with 486")
        << QStringLiteral("sent") << qint64(486) << QStringLiteral("486");
    QTest::newRow("failed with 200")
        << QStringLiteral("failed") << qint64(200) << QStringLiteral("200");
    QTest::newRow("failed with 503")
        << QStringLiteral("failed") << qint64(503) << QStringLiteral("503");
    QTest::newRow("sending with 486")
        << QStringLiteral("sending") << qint64(486) << QStringLiteral("486");
}
