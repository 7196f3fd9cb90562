#pragma once

class QLineEdit;
class QString;

// The recipient field's editor pastes and copies plain text only: pasted text then splits into
// tokens like typed text.
namespace MyPasteFixingCategory {

// Inserts the clipboard's plain text at the cursor; line breaks and tabs become the token
// separator ",", so a list of numbers becomes one token each.
void paste(QLineEdit* editor);
// Puts `text` on the clipboard as plain text.
void copy(const QString& text);
// The text as the editor can hold it: line breaks and tabs replaced by ",".
[[nodiscard]] QString plainTextForField(const QString& text);

} // namespace MyPasteFixingCategory
