#pragma once

#include <QString>

class QWidget;

// Puts the application's texts into a window made from a form. Every action and widget under
// `root` (and `root` itself) takes its texts from the application's table:
// - "<form>.<objectName>" is the object's own text: an action's, button's or label's text, a
//   menu's or group box's title, a tool bar's window title, a line edit's placeholder text;
// - "<form>.<objectName>.<property>" is any other text property by name: "windowTitle",
//   "toolTip", "statusTip", "whatsThis", "accessibleName", "accessibleDescription".
// Objects without a text for a key keep the form's wording.
namespace InterfaceTexts {
void apply(QWidget* root, const QString& form);
} // namespace InterfaceTexts
