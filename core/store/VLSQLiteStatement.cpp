/*
 * Wraps one prepared SQLite statement. The constructor prepares it, bind() fills parameters in
 * order, next() steps through rows, and the column readers read the current row straight from
 * SQLite. fail() records the first failure and its SQLite message, and makes isValid() false so
 * later bind() and next() calls return false at once.
 */
#include "core/store/VLSQLiteStatement.h"

#include <QByteArray>

#include <sqlite3.h>

VLSQLiteStatement::VLSQLiteStatement(sqlite3* handle, const QString& sql)
    : m_handle(handle), m_sql(sql)
{
    // With no connection the failure is recorded directly, so sqlite3_errmsg is never asked about
    // a null handle.
    if (!m_handle) {
        m_failed = true;
        m_errorText = QStringLiteral("No database connection");
        return;
    }
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &m_statement, nullptr) !=
        SQLITE_OK)
        fail();
}

VLSQLiteStatement::~VLSQLiteStatement()
{
    // m_statement is null when preparing failed, and finalizing null does nothing.
    sqlite3_finalize(m_statement);
}

VLError VLSQLiteStatement::error() const
{
    return VLError{QLatin1String(VLStoreErrors::kStoreDomain), VLStoreErrors::SQLiteFailure,
                   m_errorText, m_sql, nullptr};
}

// Returns false so that callers can write `return ok || fail();`. Only the first message is kept.
bool VLSQLiteStatement::fail()
{
    if (!m_failed) {
        m_failed = true;
        m_errorText = QString::fromUtf8(sqlite3_errmsg(m_handle));
    }
    return false;
}

bool VLSQLiteStatement::bind(const QVariant& stored)
{
    if (!isValid())
        return false;
    // SQLite parameters are numbered from 1, and the counter advances even when binding fails.
    const int position = ++m_bound;
    int result = SQLITE_OK;
    switch (stored.metaType().id()) {
    case QMetaType::UnknownType:
        result = sqlite3_bind_null(m_statement, position);
        break;
    case QMetaType::QString: {
        const QString text = stored.toString();
        // SQLITE_TRANSIENT makes SQLite copy the value, because `text` is destroyed at the end of
        // this case. The length is in bytes, so 3 characters give 6.
        result =
            sqlite3_bind_text16(m_statement, position, text.utf16(),
                                int(text.size() * qsizetype(sizeof(char16_t))), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray data = stored.toByteArray();
        result = sqlite3_bind_blob(m_statement, position, data.constData(), int(data.size()),
                                   SQLITE_TRANSIENT);
        break;
    }
    // Every other type, such as qint64, int or bool, binds as an integer.
    default:
        result = sqlite3_bind_int64(m_statement, position, stored.toLongLong());
        break;
    }
    return result == SQLITE_OK || fail();
}

bool VLSQLiteStatement::next()
{
    if (!isValid())
        return false;
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result != SQLITE_DONE)
        fail();
    // Ends the statement's read at once rather than at finalization.
    sqlite3_reset(m_statement);
    return false;
}

bool VLSQLiteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 VLSQLiteStatement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

// sqlite3_column_bytes is called after sqlite3_column_text, so the size counts the UTF-8 bytes of
// that text.
const char* VLSQLiteStatement::text(int column, qsizetype* size) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    *size = sqlite3_column_bytes(m_statement, column);
    return text;
}

const char* VLSQLiteStatement::blob(int column, qsizetype* size) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    *size = sqlite3_column_bytes(m_statement, column);
    return data;
}
