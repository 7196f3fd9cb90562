/*
 * Fills a form's widgets and actions with texts looked up by object name under a form prefix.
 * apply() hands root, then every descendant action and widget, to applyTo(). applyTo() builds the
 * key from form and objectName and sets the object's own text property when the table has that
 * key. It then does the same for each listed property the object declares. Example: form "Main"
 * and object "send" use "Main.send" and "Main.send.toolTip".
 */
#include "app/views/InterfaceTexts.h"

#include "app/base/AppStrings.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

#include <optional>

namespace {

// The text of `key`, or nothing when the table has none.
std::optional<QString> textFor(const QString& key)
{
    const QString text = AppStrings::localized(key);
    // A lookup that gives back the key unchanged counts as no text, so the form's wording stays.
    if (text == key)
        return std::nullopt;
    return text;
}

// The property that holds the object's own text, or nothing for an object without one.
const char* ownTextProperty(const QObject* object)
{
    if (qobject_cast<const QAction*>(object) || qobject_cast<const QAbstractButton*>(object) ||
        qobject_cast<const QLabel*>(object))
        return "text";
    if (qobject_cast<const QMenu*>(object) || qobject_cast<const QGroupBox*>(object))
        return "title";
    if (qobject_cast<const QToolBar*>(object))
        return "windowTitle";
    if (qobject_cast<const QLineEdit*>(object))
        return "placeholderText";
    return nullptr;
}

constexpr const char* kNamedProperties[] = {
    "windowTitle", "toolTip", "statusTip", "whatsThis", "accessibleName", "accessibleDescription"};

void applyTo(QObject* object, const QString& form)
{
    // Objects without a name have no key and keep their texts.
    if (object->objectName().isEmpty())
        return;
    const QString base = form + QLatin1Char('.') + object->objectName();
    if (const char* own = ownTextProperty(object)) {
        if (const auto text = textFor(base))
            object->setProperty(own, *text);
    }
    for (const char* property : kNamedProperties) {
        // Skipped where the class lacks the property, so setProperty never adds it as a dynamic
        // property.
        if (object->metaObject()->indexOfProperty(property) < 0)
            continue;
        if (const auto text = textFor(base + QLatin1Char('.') + QLatin1String(property)))
            object->setProperty(property, *text);
    }
}

} // namespace

void InterfaceTexts::apply(QWidget* root, const QString& form)
{
    applyTo(root, form);
    for (QAction* action : root->findChildren<QAction*>())
        applyTo(action, form);
    for (QWidget* widget : root->findChildren<QWidget*>())
        applyTo(widget, form);
}
