#pragma once

#include <QString>
#include <QVariantMap>

// A scripting command sent by another program: 'dial' starts a new fax to the number in the
// direct parameter; 'fado' and 'faxd' take in the document at the path in the direct parameter,
// with the optional number of the argument "numb". It acts through the application's delegate
// and gives no result.
class OBFaxCommand
{
public:
    OBFaxCommand(QString commandName, QString code, QString directParameter,
                 QVariantMap arguments = {});

    [[nodiscard]] const QString& commandName() const { return m_commandName; }
    [[nodiscard]] const QString& code() const { return m_code; }
    [[nodiscard]] const QString& directParameter() const { return m_directParameter; }
    [[nodiscard]] QVariant evaluatedArgument(const QString& key) const;

    void performDefaultImplementation() const;

private:
    QString m_commandName;
    QString m_code;
    QString m_directParameter;
    QVariantMap m_arguments;
};
