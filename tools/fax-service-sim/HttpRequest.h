#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP/1.1 request as it arrived: headers in their order and spelling.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // as in the request line, query included
    HttpHeaders headers;
    QByteArray body;

    [[nodiscard]] QByteArray path() const
    {
        const qsizetype query = target.indexOf('?');
        return query < 0 ? target : target.left(query);
    }

    // Case-insensitive; repeated fields are joined with ", ".
    [[nodiscard]] QByteArray header(const QByteArray& name) const
    {
        QByteArray value;
        for (const auto& field : headers) {
            if (field.first.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (!value.isEmpty())
                value += ", ";
            value += field.second;
        }
        return value;
    }
};
