#pragma once

#include <QString>

class QWidget;

// Puts the application's texts into a window made from a form: every action, menu, button,
// label, line edit and tool bar under `root` whose key "<form>.<objectName>" has a text in the
// application's table shows that text (the placeholder text for a line edit, the title for
// a menu or tool bar). Objects without a text for their key keep the form's wording.
namespace InterfaceTexts {
void apply(QWidget* root, const QString& form);
} // namespace InterfaceTexts
