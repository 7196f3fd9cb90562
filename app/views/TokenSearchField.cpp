#include "app/views/TokenSearchField.h"

TokenSearchField::TokenSearchField(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &TokenSearchField::objectValueChanged);
}

QVariantList TokenSearchField::objectValue() const
{
    QVariantList tokens;
    const auto parts = text().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            tokens.append(trimmed);
    }
    return tokens;
}

void TokenSearchField::setObjectValue(const QVariantList& tokens)
{
    QStringList texts;
    for (const QVariant& token : tokens)
        texts.append(token.toString());
    setText(texts.join(QLatin1String(", ")));
}
