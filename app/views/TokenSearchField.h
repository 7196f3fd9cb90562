#pragma once

#include <QLineEdit>
#include <QVariantList>

// The recipient field: tokens (RecipientToken: a typed number as QString, or an address-book
// entry as a QVariantMap) followed by the text being typed.
class TokenSearchField : public QLineEdit
{
    Q_OBJECT

public:
    explicit TokenSearchField(QWidget* parent = nullptr);

    // The tokens of the field, in order.
    [[nodiscard]] QVariantList objectValue() const;
    void setObjectValue(const QVariantList& tokens);

Q_SIGNALS:
    void objectValueChanged();
};
