#pragma once

#include "core/store/VLError.h"

#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// One statement run through SQLite's own interface on the store's connection, for reading
// many rows without a QVariant per value. Finalized on destruction, so it never keeps a read
// transaction open beyond its use.
class VLSQLiteStatement
{
public:
    // Prepared at once; check isValid() and error().
    VLSQLiteStatement(sqlite3* handle, const QString& sql);
    ~VLSQLiteStatement();
    VLSQLiteStatement(const VLSQLiteStatement&) = delete;
    VLSQLiteStatement& operator=(const VLSQLiteStatement&) = delete;

    [[nodiscard]] bool isValid() const { return m_statement != nullptr && !m_failed; }
    // The failure of preparing, binding or stepping, in the store's domain.
    [[nodiscard]] VLError error() const;

    // Binds the next parameter (1, 2, ...) from a value in stored form: qint64, QString,
    // QByteArray, or an invalid QVariant for NULL.
    bool bind(const QVariant& stored);
    // Steps to the next row; false at the end and on failure (then isValid() is false).
    bool next();

    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] qint64 int64(int column) const;
    // The value as UTF-8 text or as bytes; valid until the next step.
    [[nodiscard]] const char* text(int column, qsizetype* size) const;
    [[nodiscard]] const char* blob(int column, qsizetype* size) const;

private:
    bool fail();

    sqlite3* m_handle;
    sqlite3_stmt* m_statement = nullptr;
    QString m_sql;
    QString m_errorText;
    int m_bound = 0;
    bool m_failed = false;
};
