#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantList>
#include <QWidget>

class PhoneEntriesController;
class QLineEdit;
class QMenu;
class ResultChildWindow;
class TokenSearchFieldDelegate;

// The recipient field: a token field. Each token is one recipient (RecipientToken: the text as
// typed, or an address-book entry's map with "unifiedPhoneNumber", "uniqueID" and
// "ABRecordID"), drawn as a chip; "," ends a token. The text being typed follows the last
// token in the field editor. While the user types, the field filters its results controller
// and the hits hang under it in its result window; the keyboard stays in the field.
//
// Keys in the editor: Down and Up move the selection in the hits, Return takes the selected
// hit or the typed text (and sends the field's action), Tab takes the selected hit and moves
// on, Escape empties the field. Left or Backspace at the start of the text select the last
// token; with tokens selected, Left/Right move the selection (Shift extends it), Backspace and
// Delete remove them, Copy and Cut take their texts, and the menu key opens a token's menu.
class TokenSearchField : public QWidget
{
    Q_OBJECT
public:
    // Commands of the field editor that the field handles itself.
    enum class Command
    {
        moveDown,
        moveUp,
        insertNewline,
        insertTab,
        cancelOperation,
        other,
    };

    // What the field takes in: the editor holds at most kMaxTextLength characters (a paste is
    // cut there), a token at most kMaxTokenLength, the field at most kMaxTokens tokens. No
    // recipient list comes near; beyond it every change would measure and search megabytes.
    static constexpr int kMaxTextLength = 8192;
    static constexpr int kMaxTokenLength = 256;
    static constexpr int kMaxTokens = 1000;

    explicit TokenSearchField(QWidget* parent = nullptr);
    ~TokenSearchField() override;

    // The tokens, in order, followed by the text being typed when there is any.
    [[nodiscard]] QVariantList objectValue() const;
    // Replaces every token and the typed text.
    void setObjectValue(const QVariantList& tokens);
    // The finished tokens alone; setting them keeps the text being typed.
    [[nodiscard]] QVariantList tokens() const { return m_tokens; }
    void setTokens(const QVariantList& tokens);
    // The tokens' texts and the typed text, separated by the tokenising character.
    [[nodiscard]] QString stringValue() const;
    // Splits at "," into tokens and typed text, then runs the search.
    void setStringValue(const QString& string);
    [[nodiscard]] QString typedText() const;
    [[nodiscard]] static QChar tokenizingCharacter() { return QLatin1Char(','); }

    void setDelegate(TokenSearchFieldDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] TokenSearchFieldDelegate* delegate() const { return m_delegate; }
    // Binds the result list to the controller's hits and selection and keeps the controller.
    void setResultsController(PhoneEntriesController* controller);
    [[nodiscard]] PhoneEntriesController* resultsController() const;
    [[nodiscard]] ResultChildWindow* childWindow() const { return m_childWindow; }
    [[nodiscard]] QLineEdit* fieldEditor() const { return m_editor; }

    // The text a token shows (the delegate's, else the token's own).
    [[nodiscard]] QString displayStringForToken(int index) const;
    // Why the token at `index` cannot be sent to (its tooltip); empty when it can.
    [[nodiscard]] QString problemForToken(int index) const;
    // Asks the delegate again about every token (what makes a token valid has changed).
    void refreshTokens();
    [[nodiscard]] QRect tokenRect(int index) const;
    [[nodiscard]] QList<int> selectedTokenIndexes() const { return m_selectedTokens; }
    // Every token and the typed text.
    void selectAllTokens();
    void setSelectedTokenIndexes(const QList<int>& indexes);
    // The delegate's menu for a token (the caller owns it), or none.
    [[nodiscard]] QMenu* menuForToken(int index);

    // A command of the field editor; true when the field handled it fully.
    bool textViewDoCommandBySelector(Command command);
    // The field gives up the keyboard: a selected hit becomes the last token, the list closes
    // and the typed text becomes a token.
    bool resignFirstResponder();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public Q_SLOTS:
    // Takes the selected hit, if any, as the last token, then empties the result list.
    void selectAction(QObject* sender = nullptr);
    // Return: the selected hit, or the typed text (or the entry with its number).
    void selectOrSendAction(QObject* sender = nullptr);
    // Runs the live search for the field's text.
    void textDidChange();
    // Sends the field's action (actionTriggered).
    void sendAction();

Q_SIGNALS:
    void objectValueChanged();
    // The field's action, sent by Return when no hit is selected.
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void editorTextEdited(const QString& text);
    bool handleEditorKey(QKeyEvent* event);
    bool handleTokenSelectionKey(QKeyEvent* event);
    void removeSelectedTokens();
    [[nodiscard]] QString selectedTokensText() const;
    void openMenuForToken(int index, const QPoint& globalPosition);
    void tokensDidChange();
    void layoutTokens();
    [[nodiscard]] QRect contentsArea() const;
    [[nodiscard]] int tokenAt(const QPoint& position) const;
    [[nodiscard]] bool tokenHasMenu(int index) const;
    [[nodiscard]] QVariant representedObject(const QString& editingString);
    // Appends a token for each non-blank part, within the bounds of the field.
    void appendTextTokens(const QStringList& parts);
    void updateAccessibility();

    TokenSearchFieldDelegate* m_delegate = nullptr;
    QPointer<PhoneEntriesController> m_arrayController; // I_arrayController, not owned
    ResultChildWindow* m_childWindow = nullptr;         // I_childWindow, owned
    QLineEdit* m_editor = nullptr;

    QVariantList m_tokens;
    QStringList m_displayStrings;
    QList<bool> m_hasMenu;
    QStringList m_problems;
    QList<QRect> m_tokenRects;
    QList<int> m_selectedTokens;
    int m_tokenSelectionAnchor = -1;
    int m_scrollOffset = 0;
    bool m_editingTokens = false; // inside a change the field makes itself
};
