#include "app/views/InterfaceTexts.h"

#include "app/base/AppStrings.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

#include <optional>

namespace {

// The text of the object's key, or nothing when the table has none.
std::optional<QString> textFor(const QString& form, const QObject* object)
{
    if (object->objectName().isEmpty())
        return std::nullopt;
    const QString key = form + QLatin1Char('.') + object->objectName();
    const QString text = AppStrings::localized(key);
    if (text == key)
        return std::nullopt;
    return text;
}

} // namespace

void InterfaceTexts::apply(QWidget* root, const QString& form)
{
    for (QAction* action : root->findChildren<QAction*>()) {
        if (const auto text = textFor(form, action))
            action->setText(*text);
    }
    for (QMenu* menu : root->findChildren<QMenu*>()) {
        if (const auto text = textFor(form, menu))
            menu->setTitle(*text);
    }
    for (QToolBar* bar : root->findChildren<QToolBar*>()) {
        if (const auto text = textFor(form, bar))
            bar->setWindowTitle(*text);
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (const auto text = textFor(form, button))
            button->setText(*text);
    }
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (const auto text = textFor(form, label))
            label->setText(*text);
    }
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        if (const auto text = textFor(form, edit))
            edit->setPlaceholderText(*text);
    }
}
