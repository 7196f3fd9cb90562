/*
 * Holds a command's parts as given and acts only in performDefaultImplementation, which looks up
 * the delegate at call time. Without a delegate, a known code does nothing and still returns
 * without logging; only an unknown code is logged.
 */
#include "app/delegate/OBFaxCommand.h"

#include "app/delegate/AppDelegate.h"
#include "platform/SystemLog.h"

OBFaxCommand::OBFaxCommand(QString commandName, QString code, QString directParameter,
                           QVariantMap arguments)
    : m_commandName(std::move(commandName)), m_code(std::move(code)),
      m_directParameter(std::move(directParameter)), m_arguments(std::move(arguments))
{}

QVariant OBFaxCommand::evaluatedArgument(const QString& key) const
{
    // A key that was not given yields an invalid QVariant, so callers tell an absent argument by
    // isValid().
    return m_arguments.value(key);
}

void OBFaxCommand::performDefaultImplementation() const
{
    AppDelegate* delegate = AppDelegate::instance();
    if (m_code == QLatin1String("dial")) {
        if (delegate)
            delegate->newFaxToNumber(m_directParameter);
        return;
    }
    if (m_code == QLatin1String("fado") || m_code == QLatin1String("faxd")) {
        const QVariant number = evaluatedArgument(QStringLiteral("numb"));
        // An absent "numb" argument is passed on as an empty number.
        if (delegate)
            delegate->newFaxForFile(m_directParameter,
                                    number.isValid() ? number.toString() : QLatin1String(""));
        return;
    }
    systemLog(QStringLiteral("unknown command . commandName=%1, directparm=%2")
                  .arg(logField(m_commandName), logField(m_directParameter)));
}
