/*
 * Builds the log line recursively, each underlying error appending its own full line. Example:
 * code 2 and text "x" in the store domain give Error Domain=VLStoreErrorDomain Code=2 "x".
 */
#include "core/store/VLError.h"

QString VLError::description() const
{
    QString text = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
                       .arg(domain, QString::number(code), localizedDescription);
    if (!localizedFailureReason.isEmpty())
        text += QStringLiteral(" (%1)").arg(localizedFailureReason);
    if (underlyingError)
        text += QStringLiteral(" underlying: ") + underlyingError->description();
    return text;
}
