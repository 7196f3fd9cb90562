/*
 * Implements a token field for recipients. Committed tokens, either entry tokens or plain strings,
 * live in m_tokens and are drawn as chips; the text still being typed lives in an embedded
 * QLineEdit placed after the last chip. Typed text flows through editorTextEdited, which splits it
 * into tokens at the tokenizing character, then through textDidChange, which filters the results
 * controller shown in a child window. Return, Tab, arrows and Escape reach the field through an
 * event filter on the editor. Every change to m_tokens is followed by tokensDidChange, which
 * refreshes the per-token caches asked of the delegate and lays the field out again.
 */
#include "app/views/TokenSearchField.h"

#include "app/addressbook/PhoneBook.h"
#include "app/models/PhoneEntriesController.h"
#include "app/models/RecipientToken.h"
#include "app/views/MyPasteFixingCategory.h"
#include "app/views/ResultChildWindow.h"
#include "app/views/SearchResultView.h"
#include "app/views/TokenSearchFieldCell.h"
#include "app/views/TokenSearchFieldDelegate.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int kTokenSpacing = 4;
constexpr int kInnerMargin = 2;
// layoutTokens passes the area's width less this to each chip as its size limit, and never makes
// the editor narrower than this.
constexpr int kMinimumEditorWidth = 48;

// A search made only of these characters looks like a number: its first hit is not selected
// by itself, so that Return takes the number as typed.
QString trimmedOfNumberCharacters(const QString& text)
{
    static const QString numberCharacters = QStringLiteral("+/-1234567890 ");
    // Strips number characters from both ends only: "12 ab 34" leaves "ab", while "+49 123" leaves
    // an empty string, which marks an all-number search.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && numberCharacters.contains(text.at(begin)))
        ++begin;
    while (end > begin && numberCharacters.contains(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isBlank(const QString& text)
{
    // Whitespace-only text counts as blank and never becomes a token.
    return text.trimmed().isEmpty();
}

TokenSearchField::Command commandForKey(const QKeyEvent* event)
{
    // The keypad flag is dropped so keypad Enter and arrows still map to commands. Any other
    // modifier, Shift+Return for example, gives other and leaves the key to the editor.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return TokenSearchField::Command::other;
    switch (event->key()) {
    case Qt::Key_Down:
        return TokenSearchField::Command::moveDown;
    case Qt::Key_Up:
        return TokenSearchField::Command::moveUp;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TokenSearchField::Command::insertNewline;
    case Qt::Key_Tab:
        return TokenSearchField::Command::insertTab;
    case Qt::Key_Escape:
        return TokenSearchField::Command::cancelOperation;
    default:
        return TokenSearchField::Command::other;
    }
}

bool isMenuKey(const QKeyEvent* event)
{
    // Shift+F10 counts only when Shift is the sole modifier.
    return event->key() == Qt::Key_Menu ||
           (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
}

} // namespace

TokenSearchField::TokenSearchField(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);

    m_editor = new QLineEdit(this);
    m_editor->setObjectName(QStringLiteral("fieldEditor"));
    m_editor->setFrame(false);
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Typed text cannot grow past kMaxTextLength; setStringValue cuts strings to the same length.
    m_editor->setMaxLength(kMaxTextLength);
    QPalette editorPalette = m_editor->palette();
    // A transparent base lets the frame painted in paintEvent show through the editor.
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(editorPalette);
    // eventFilter receives the editor's key, shortcut and focus events before the editor does.
    m_editor->installEventFilter(this);
    setFocusProxy(m_editor);
    // textEdited reports only user edits. textChanged also fires on setText, so the layout, whose
    // editor width depends on the text, follows every change.
    connect(m_editor, &QLineEdit::textEdited, this, &TokenSearchField::editorTextEdited);
    connect(m_editor, &QLineEdit::textChanged, this, [this] { layoutTokens(); });

    m_childWindow = new ResultChildWindow(nullptr, this);
    layoutTokens();
}

TokenSearchField::~TokenSearchField()
{
    // The window is a child object of the field; it goes first so that it stops following
    // the controller and the field's window.
    delete m_childWindow;
    m_childWindow = nullptr;
}

// --- value -------------------------------------------------------------------------------

QString TokenSearchField::typedText() const
{
    return m_editor->text();
}

QVariantList TokenSearchField::objectValue() const
{
    // The tokens come first, then the typed text as a trailing string when it is not blank; the
    // text is not trimmed here.
    QVariantList value = m_tokens;
    if (!isBlank(m_editor->text()))
        value.append(m_editor->text());
    return value;
}

void TokenSearchField::setObjectValue(const QVariantList& tokens)
{
    // The typed text is discarded here; setTokens saves it and restores it around this call.
    m_editingTokens = true;
    m_editor->clear();
    m_editingTokens = false;
    m_tokens.clear();
    for (const QVariant& token : tokens) {
        // Tokens past kMaxTokens are dropped. Entry tokens are kept as given. Other values must
        // not be blank as strings; a short one is kept as its original QVariant, and a longer one
        // becomes its string cut to kMaxTokenLength.
        if (m_tokens.size() >= kMaxTokens)
            break;
        if (RecipientToken::isEntryToken(token))
            m_tokens.append(token);
        else if (const QString text = token.toString(); !isBlank(text))
            m_tokens.append(text.size() > kMaxTokenLength ? QVariant(text.left(kMaxTokenLength))
                                                          : token);
    }
    // The selection is reset, since old indexes may not name the new tokens.
    m_selectedTokens.clear();
    tokensDidChange();
    Q_EMIT objectValueChanged();
}

void TokenSearchField::setTokens(const QVariantList& tokens)
{
    // Replaces the tokens but keeps the typed text and the cursor, which setObjectValue alone
    // would clear.
    const QString typed = m_editor->text();
    const int cursor = m_editor->cursorPosition();
    setObjectValue(tokens);
    m_editingTokens = true;
    m_editor->setText(typed);
    m_editor->setCursorPosition(cursor);
    m_editingTokens = false;
    // A second change signal is sent only when there is typed text, since objectValue then
    // includes it again.
    if (!typed.isEmpty())
        Q_EMIT objectValueChanged();
}

QString TokenSearchField::stringValue() const
{
    // Display strings joined by the tokenizing character, with the typed text last. Tokens A and B
    // with no typed text give "A<sep>B<sep>", so the last segment is always the typed text;
    // textDidChange and selectOrSendAction rely on that.
    QStringList parts;
    for (int i = 0; i < m_tokens.size(); ++i)
        parts.append(displayStringForToken(i));
    if (!parts.isEmpty() || !m_editor->text().isEmpty())
        parts.append(m_editor->text());
    return parts.join(tokenizingCharacter());
}

void TokenSearchField::setStringValue(const QString& string)
{
    // The string is cut to kMaxTextLength and turned into plain text, then split at the tokenizing
    // character. Every piece but the last becomes a token; the last stays in the editor.
    const QString plain = MyPasteFixingCategory::plainTextForField(string.left(kMaxTextLength));
    QStringList parts = plain.split(tokenizingCharacter());
    // split returns at least one part even for an empty string, so takeLast always has a part to
    // take.
    const QString typed = parts.takeLast();
    m_tokens.clear();
    appendTextTokens(parts);
    // The selection goes before the editor's change lays the field out: its indexes may name
    // tokens that are gone.
    m_selectedTokens.clear();
    m_tokenSelectionAnchor = -1;
    m_editingTokens = true;
    m_editor->setText(typed);
    m_editingTokens = false;
    tokensDidChange();
    Q_EMIT objectValueChanged();
    // Filters the results again for the new text.
    textDidChange();
}

QVariant TokenSearchField::representedObject(const QString& editingString)
{
    // Without a delegate, a token is the string itself.
    return m_delegate ? m_delegate->representedObjectForEditingString(this, editingString)
                      : QVariant(editingString);
}

void TokenSearchField::appendTextTokens(const QStringList& parts)
{
    for (const QString& part : parts) {
        // Stops at kMaxTokens, dropping the remaining parts. Each kept part is trimmed and cut
        // before the delegate maps it.
        if (m_tokens.size() >= kMaxTokens)
            return;
        if (!isBlank(part))
            m_tokens.append(representedObject(part.trimmed().left(kMaxTokenLength)));
    }
}

QString TokenSearchField::displayStringForToken(int index) const
{
    if (index < 0 || index >= m_tokens.size())
        return {};
    // Uses the cache that tokensDidChange fills. For an index past the cache, it derives the
    // string the way tokensDidChange falls back.
    if (index < m_displayStrings.size())
        return m_displayStrings.at(index);
    const QVariant& token = m_tokens.at(index);
    return RecipientToken::isEntryToken(token)
               ? token.toMap().value(QStringLiteral("unifiedPhoneNumber")).toString()
               : token.toString();
}

QString TokenSearchField::problemForToken(int index) const
{
    return index >= 0 && index < m_problems.size() ? m_problems.at(index) : QString();
}

void TokenSearchField::refreshTokens()
{
    tokensDidChange();
}

bool TokenSearchField::tokenHasMenu(int index) const
{
    return index >= 0 && index < m_hasMenu.size() && m_hasMenu.at(index);
}

void TokenSearchField::tokensDidChange()
{
    // Rebuilds three lists parallel to m_tokens, so index i in each refers to token i. Code that
    // changes m_tokens calls this before the caches are read again.
    m_displayStrings.clear();
    m_hasMenu.clear();
    m_problems.clear();
    for (int i = 0; i < m_tokens.size(); ++i) {
        const QVariant& token = m_tokens.at(i);
        QString text =
            m_delegate ? m_delegate->displayStringForRepresentedObject(this, token) : QString();
        // An empty delegate answer falls back to the entry's unifiedPhoneNumber value, or to the
        // token's string.
        if (text.isEmpty())
            text = RecipientToken::isEntryToken(token)
                       ? token.toMap().value(QStringLiteral("unifiedPhoneNumber")).toString()
                       : token.toString();
        m_displayStrings.append(text);
        m_hasMenu.append(m_delegate && m_delegate->hasMenuForRepresentedObject(this, token));
        m_problems.append(m_delegate ? m_delegate->problemForRepresentedObject(this, token)
                                     : QString());
    }
    // Only selected indexes past the new end are dropped.
    m_selectedTokens.removeIf([this](int i) { return i >= m_tokens.size(); });
    // The layout runs after the caches because it measures display strings and menu flags.
    layoutTokens();
    updateAccessibility();
    update();
}

// --- search and choice -------------------------------------------------------------------

void TokenSearchField::setResultsController(PhoneEntriesController* controller)
{
    SearchResultView* view = m_childWindow->searchResultView();
    // The view lays out the new hits before the window asks for its height.
    view->bind(QStringLiteral("phoneEntries"), controller);
    view->bind(QStringLiteral("selectionIndexes"), controller);
    m_childWindow->setArrayController(controller);
    // A null controller turns off filtering and choosing; every user of it checks for that first.
    m_arrayController = controller;
}

PhoneEntriesController* TokenSearchField::resultsController() const
{
    return m_arrayController;
}

void TokenSearchField::textDidChange()
{
    if (!m_arrayController)
        return;
    const QString string = stringValue();
    // Without a delegate, the predicate matches nothing, so the results list stays empty.
    m_arrayController->setFilterPredicate(m_delegate
                                              ? m_delegate->searchPredicateForSearchString(string)
                                              : Predicate::predicateWithValue(false));
    // Only the text being searched decides whether it looks like a number: with the whole
    // string, the "," after an earlier token would make every number select a hit, and Return
    // would then take that hit instead of the number typed.
    const QString searchText = string.mid(string.lastIndexOf(tokenizingCharacter()) + 1);
    // Without a separator, lastIndexOf gives -1 and the whole string is searched. The first hit is
    // preselected only when nothing is selected, there are hits, and the search text holds more
    // than number characters: "Ann" preselects, "0301234" does not.
    if (m_arrayController->selectionIndexes().isEmpty() && m_arrayController->count() > 0 &&
        !trimmedOfNumberCharacters(searchText).isEmpty())
        m_arrayController->setSelectionIndex(0);
}

void TokenSearchField::selectAction(QObject* sender)
{
    Q_UNUSED(sender)
    if (!m_arrayController)
        return;
    // Adds the first selected hit as an entry token after the existing ones. Without a selection
    // nothing is added, but the filter is cleared either way, which empties the list.
    const QList<PhoneBookEntryPtr> selected = m_arrayController->selectedObjects();
    if (!selected.isEmpty()) {
        const PhoneBookEntry& entry = *selected.first();
        QVariantList tokens = m_tokens;
        tokens.append(RecipientToken::tokenForEntry(entry));
        // setObjectValue also clears the editor, which held the search text.
        setObjectValue(tokens);
        if (m_delegate)
            m_delegate->tokenAdded(entry.uniqueID());
    }
    m_arrayController->setFilterPredicate(Predicate::predicateWithValue(false));
}

void TokenSearchField::selectOrSendAction(QObject* sender)
{
    // With a selected hit, Return takes that hit. Otherwise the last segment of the typed text
    // becomes a token.
    if (m_arrayController && !m_arrayController->selectionIndexes().isEmpty()) {
        selectAction(sender);
        return;
    }
    const QString string = stringValue();
    const QString typed = string.mid(string.lastIndexOf(tokenizingCharacter()) + 1);
    QVariant token = typed;
    // The number is looked up in the phone book only when there were hits, so a known number
    // becomes an entry token. The typed text is used untrimmed.
    if (m_arrayController && m_arrayController->count() > 0) {
        m_arrayController->setFilterPredicate(Predicate::predicateWithValue(false));
        if (const PhoneBookEntryPtr entry = PhoneBook::sharedInstance()->entryForNumber(typed))
            token = RecipientToken::tokenForEntry(*entry);
    }
    // The action sees the typed text still as the last token.
    sendAction();
    // Then the typed text is committed as a token, which also clears the editor.
    QVariantList tokens = m_tokens;
    tokens.append(token);
    setObjectValue(tokens);
    // The delegate is told with the token itself here, whereas selectAction passes the entry's
    // uniqueID.
    if (m_delegate)
        m_delegate->tokenAdded(token);
}

void TokenSearchField::sendAction()
{
    Q_EMIT actionTriggered();
}

bool TokenSearchField::textViewDoCommandBySelector(Command command)
{
    // Returns true when the key is used up. The arrow keys move the results selection even when
    // nothing is typed.
    switch (command) {
    case Command::moveDown:
        if (m_arrayController)
            m_arrayController->selectNext();
        return true;
    case Command::moveUp:
        if (m_arrayController)
            m_arrayController->selectPrevious();
        return true;
    case Command::insertNewline:
        selectOrSendAction(this);
        return true;
    case Command::insertTab:
        selectAction(this);
        return false; // the focus moves on
    case Command::cancelOperation:
        // Escape empties the whole field, tokens included, and filters the results again.
        setStringValue(QString());
        textDidChange();
        return true;
    case Command::other:
        break;
    }
    return false;
}

bool TokenSearchField::resignFirstResponder()
{
    // A selected hit is taken first. That clears the editor through setObjectValue, so the text
    // read below is turned into a token only when no hit was taken.
    selectAction(this);
    m_selectedTokens.clear();
    const QString typed = m_editor->text();
    // At kMaxTokens the typed text stays in the editor.
    if (!isBlank(typed) && m_tokens.size() < kMaxTokens) {
        QVariantList tokens = m_tokens;
        tokens.append(representedObject(typed.trimmed().left(kMaxTokenLength)));
        setObjectValue(tokens);
    }
    update();
    return true;
}

// --- editing -----------------------------------------------------------------------------

void TokenSearchField::editorTextEdited(const QString& text)
{
    // Skips changes the field makes to the editor itself.
    if (m_editingTokens)
        return;
    // Works on the plain form of the text. Everything before the last separator becomes tokens and
    // the rest stays typed; without a separator, the editor keeps its text as it is.
    const QString plain = MyPasteFixingCategory::plainTextForField(text);
    const qsizetype lastSeparator = plain.lastIndexOf(tokenizingCharacter());
    if (lastSeparator >= 0) {
        const int cursor = m_editor->cursorPosition();
        appendTextTokens(plain.left(lastSeparator).split(tokenizingCharacter()));
        m_editingTokens = true;
        m_editor->setText(plain.mid(lastSeparator + 1));
        // The cursor moves back by the length of the removed prefix, never below 0: cursor 6 in
        // "ann<sep>bo", with the separator at 3, becomes 2.
        m_editor->setCursorPosition(std::max(0, cursor - int(lastSeparator + 1)));
        m_editingTokens = false;
        tokensDidChange();
    }
    // Typing ends any token selection.
    if (!m_selectedTokens.isEmpty()) {
        m_selectedTokens.clear();
        update();
    }
    Q_EMIT objectValueChanged();
    textDidChange();
}

void TokenSearchField::setSelectedTokenIndexes(const QList<int>& indexes)
{
    // Keeps only indexes of existing tokens, without duplicates, sorted ascending.
    // handleTokenSelectionKey relies on first() and last() being the lowest and highest.
    QList<int> selection;
    for (int index : indexes)
        if (index >= 0 && index < m_tokens.size() && !selection.contains(index))
            selection.append(index);
    std::sort(selection.begin(), selection.end());
    m_selectedTokens = selection;
    // A token selection ends any text selection in the editor; selectAllTokens selects the text
    // again afterwards.
    if (!selection.isEmpty())
        m_editor->deselect();
    layoutTokens();
    update();
}

void TokenSearchField::removeSelectedTokens()
{
    QList<int> selection = m_selectedTokens;
    // Removes from the highest index down so that earlier removals do not shift indexes still to
    // remove: {1, 3} removes 3, then 1.
    std::sort(selection.rbegin(), selection.rend());
    for (int index : selection)
        m_tokens.removeAt(index);
    m_selectedTokens.clear();
    m_tokenSelectionAnchor = -1;
    m_editor->setCursorPosition(0);
    tokensDidChange();
    Q_EMIT objectValueChanged();
    textDidChange();
}

QString TokenSearchField::selectedTokensText() const
{
    QStringList texts;
    for (int index : m_selectedTokens)
        texts.append(displayStringForToken(index));
    // The clipboard text joins with ", " whatever the tokenizing character is.
    return texts.join(QStringLiteral(", "));
}

bool TokenSearchField::handleTokenSelectionKey(QKeyEvent* event)
{
    // handleEditorKey calls this only with a non-empty selection, so first() and last() exist.
    const int first = m_selectedTokens.first();
    const int last = m_selectedTokens.last();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    if (event->matches(QKeySequence::Copy)) {
        MyPasteFixingCategory::copy(selectedTokensText());
        return true;
    }
    if (event->matches(QKeySequence::Cut)) {
        MyPasteFixingCategory::copy(selectedTokensText());
        removeSelectedTokens();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAllTokens();
        return true;
    }
    // The menu key opens the first selected token's menu below its chip.
    if (isMenuKey(event)) {
        if (tokenHasMenu(first))
            openMenuForToken(first, mapToGlobal(tokenRect(first).bottomLeft()));
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return false; // a modifier on its way to the key it modifies
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        removeSelectedTokens();
        return true;
    case Qt::Key_Left:
        if (extend) {
            // Shift+Left moves the end away from the anchor one step left. Anchor 3 with 3..5
            // selected gives 3..4; anchor 3 with only 3 selected gives 2..3; anchor 3 with 1..3
            // selected gives 0..3.
            const int anchor = m_tokenSelectionAnchor >= 0 ? m_tokenSelectionAnchor : last;
            const int moving = (first < anchor) ? first : last;
            const int target = std::max(0, moving == anchor ? anchor - 1 : moving - 1);
            QList<int> range;
            for (int i = std::min(anchor, target); i <= std::max(anchor, target); ++i)
                range.append(i);
            setSelectedTokenIndexes(range);
            m_tokenSelectionAnchor = anchor;
        } else {
            // Plain Left selects the token before the first selected one, staying at 0.
            m_tokenSelectionAnchor = std::max(0, first - 1);
            setSelectedTokenIndexes({m_tokenSelectionAnchor});
        }
        return true;
    case Qt::Key_Right:
        if (extend) {
            const int anchor = m_tokenSelectionAnchor >= 0 ? m_tokenSelectionAnchor : first;
            const int moving = (last > anchor) ? last : first;
            // Mirrors Shift+Left, stopping at the last token.
            const int target =
                std::min(int(m_tokens.size()) - 1, moving == anchor ? anchor + 1 : moving + 1);
            QList<int> range;
            for (int i = std::min(anchor, target); i <= std::max(anchor, target); ++i)
                range.append(i);
            setSelectedTokenIndexes(range);
            m_tokenSelectionAnchor = anchor;
        } else if (last + 1 < m_tokens.size()) {
            m_tokenSelectionAnchor = last + 1;
            setSelectedTokenIndexes({m_tokenSelectionAnchor});
        } else {
            setSelectedTokenIndexes({});
            m_editor->setCursorPosition(0);
        }
        return true;
    default:
        break;
    }
    // Any other key goes back to the text.
    setSelectedTokenIndexes({});
    return false;
}

bool TokenSearchField::handleEditorKey(QKeyEvent* event)
{
    // Keys for the token selection are handled first. A false answer lets the key go on to the
    // commands below and then to the editor.
    if (!m_selectedTokens.isEmpty() && handleTokenSelectionKey(event))
        return true;
    const Command command = commandForKey(event);
    if (command != Command::other)
        return textViewDoCommandBySelector(command);
    if (event->matches(QKeySequence::Paste)) {
        MyPasteFixingCategory::paste(m_editor);
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        MyPasteFixingCategory::copy(m_editor->selectedText());
        return true;
    }
    // Select-all with no text, or with all the text already selected, selects every token as well;
    // otherwise it acts on the text alone.
    if (event->matches(QKeySequence::SelectAll) && !m_tokens.isEmpty() &&
        (m_editor->text().isEmpty() || m_editor->selectedText() == m_editor->text())) {
        selectAllTokens();
        return true;
    }
    const bool atStart = m_editor->cursorPosition() == 0 && !m_editor->hasSelectedText();
    // Backspace or Left at the very start of the text, with no text selected, selects the last
    // token. A second Backspace then removes it through handleTokenSelectionKey.
    if (atStart && !m_tokens.isEmpty() &&
        (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Left)) {
        m_tokenSelectionAnchor = int(m_tokens.size()) - 1;
        setSelectedTokenIndexes({m_tokenSelectionAnchor});
        return true;
    }
    return false;
}

// --- token menu --------------------------------------------------------------------------

QMenu* TokenSearchField::menuForToken(int index)
{
    // Only tokens whose cached menu flag is set ask the delegate for a menu.
    if (!m_delegate || !tokenHasMenu(index))
        return nullptr;
    return m_delegate->menuForRepresentedObject(this, m_tokens.at(index));
}

void TokenSearchField::openMenuForToken(int index, const QPoint& globalPosition)
{
    QMenu* menu = menuForToken(index);
    if (!menu)
        return;
    // The menu is deleted once closed, so each menu the delegate returns serves a single opening.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

// --- layout and drawing ------------------------------------------------------------------

QRect TokenSearchField::contentsArea() const
{
    // Uses the style's line-edit contents rectangle for a sunken frame, as paintEvent draws, so
    // chips sit where a line edit's text would. If the style gives an invalid rectangle, the frame
    // width is inset instead; either way 2 more pixels come off the left and the right.
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    if (!area.isValid())
        area = rect().adjusted(option.lineWidth, option.lineWidth, -option.lineWidth,
                               -option.lineWidth);
    return area.adjusted(kInnerMargin, 0, -kInnerMargin, 0);
}

// Chips are placed from x = 0 with 4 pixels between them, and the editor follows; all are then
// shifted by the area's left edge less the scroll offset.
void TokenSearchField::layoutTokens()
{
    const QRect area = contentsArea();
    const TokenSearchFieldCell cell(font(), palette());
    const int height = cell.tokenHeight();
    // Chips are centred vertically in the contents area.
    const int top = area.top() + (area.height() - height) / 2;
    m_tokenRects.clear();
    int x = 0;
    for (int i = 0; i < m_tokens.size(); ++i) {
        const QSize size = cell.sizeForToken(displayStringForToken(i), tokenHasMenu(i),
                                             area.width() - kMinimumEditorWidth);
        m_tokenRects.append(QRect(x, top, size.width(), height));
        x += size.width() + kTokenSpacing;
    }
    // Only as much text as the field can show is measured: a glyph is at least a pixel wide.
    const QString shownText = m_editor->text().left(std::max(0, area.width()));
    // The editor takes its text's width plus 8, at least 48 and at most the area's width.
    const int editorWidth =
        std::max(kMinimumEditorWidth,
                 std::min(m_editor->fontMetrics().horizontalAdvance(shownText) + 8, area.width()));
    // Scroll so that the selected tokens, or else the editor, are in view.
    const int overflow = std::max(0, x + editorWidth - area.width());
    // With a selection, the scroll moves only as far as needed to show the first selected chip,
    // then is clamped to 0..overflow. Without one, it scrolls fully to the end so the editor
    // shows. Chips ending at 300, an editor 48 wide and an area 250 wide give an overflow of 98.
    if (!m_selectedTokens.isEmpty() && m_selectedTokens.first() < m_tokenRects.size()) {
        const QRect& focus = m_tokenRects.at(m_selectedTokens.first());
        if (focus.left() < m_scrollOffset)
            m_scrollOffset = focus.left();
        else if (focus.right() > m_scrollOffset + area.width())
            m_scrollOffset = focus.right() - area.width();
        m_scrollOffset = std::clamp(m_scrollOffset, 0, overflow);
    } else {
        m_scrollOffset = overflow;
    }
    for (QRect& tokenRect : m_tokenRects)
        tokenRect.translate(area.left() - m_scrollOffset, 0);
    const int editorLeft = area.left() + x - m_scrollOffset;
    // The editor fills from its left edge to the area's right edge, never narrower than 48.
    m_editor->setGeometry(editorLeft, area.top(),
                          std::max(kMinimumEditorWidth, area.right() + 1 - editorLeft),
                          area.height());
}

QRect TokenSearchField::tokenRect(int index) const
{
    return index >= 0 && index < m_tokenRects.size() ? m_tokenRects.at(index) : QRect();
}

int TokenSearchField::tokenAt(const QPoint& position) const
{
    for (int i = 0; i < m_tokenRects.size(); ++i)
        if (m_tokenRects.at(i).contains(position))
            return i;
    return -1;
}

void TokenSearchField::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (m_editor->hasFocus())
        option.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);

    // Clipped to the contents area so chips scrolled off either side are cut at the frame.
    painter.setClipRect(contentsArea());
    const TokenSearchFieldCell cell(font(), palette());
    for (int i = 0; i < m_tokenRects.size(); ++i) {
        cell.drawToken(&painter, m_tokenRects.at(i), displayStringForToken(i),
                       m_selectedTokens.contains(i), tokenHasMenu(i), isEnabled());
        // Tokens with a problem get a mark over their chip.
        if (!problemForToken(i).isEmpty())
            cell.drawInvalidMark(&painter, m_tokenRects.at(i));
    }
}

void TokenSearchField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTokens();
}

void TokenSearchField::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const int index = tokenAt(position);
    // Any click focuses the editor first. A click outside the chips ends the token selection and
    // puts the cursor at the end of the text.
    m_editor->setFocus(Qt::MouseFocusReason);
    if (index < 0) {
        setSelectedTokenIndexes({});
        m_editor->setCursorPosition(m_editor->text().size());
        return;
    }
    const QRect chip = tokenRect(index);
    // A left click on a chip's menu indicator selects that chip and opens its menu.
    if (event->button() == Qt::LeftButton && tokenHasMenu(index) &&
        TokenSearchFieldCell(font(), palette()).menuIndicatorRect(chip).contains(position)) {
        setSelectedTokenIndexes({index});
        openMenuForToken(index, mapToGlobal(chip.bottomLeft()));
        return;
    }
    // Ctrl toggles the clicked chip and a plain click selects it alone; both set the anchor to it.
    // Shift extends from the anchor without moving it, and Shift with no anchor acts as a plain
    // click.
    if (event->modifiers() & Qt::ControlModifier) {
        QList<int> selection = m_selectedTokens;
        if (selection.contains(index))
            selection.removeAll(index);
        else
            selection.append(index);
        setSelectedTokenIndexes(selection);
    } else if ((event->modifiers() & Qt::ShiftModifier) && m_tokenSelectionAnchor >= 0) {
        QList<int> range;
        for (int i = std::min(index, m_tokenSelectionAnchor);
             i <= std::max(index, m_tokenSelectionAnchor); ++i)
            range.append(i);
        setSelectedTokenIndexes(range);
        return;
    } else {
        setSelectedTokenIndexes({index});
    }
    m_tokenSelectionAnchor = index;
}

void TokenSearchField::contextMenuEvent(QContextMenuEvent* event)
{
    const int index = tokenAt(event->pos());
    // Outside the chips, or on a chip without a menu, the widget's default context handling
    // applies.
    if (index < 0 || !tokenHasMenu(index)) {
        QWidget::contextMenuEvent(event);
        return;
    }
    setSelectedTokenIndexes({index});
    openMenuForToken(index, event->globalPos());
}

void TokenSearchField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
        // Chip height and text metrics depend on font, style and palette, so the field is laid out
        // again.
        layoutTokens();
        update();
        break;
    default:
        break;
    }
}

bool TokenSearchField::event(QEvent* event)
{
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
        updateAccessibility();
    // True is returned in every case, so the field's own toolTip is never shown; only token
    // problems are.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = tokenAt(help->pos());
        const QString problem = problemForToken(index);
        if (problem.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), problem, this, tokenRect(index));
        return true;
    }
    return QWidget::event(event);
}

void TokenSearchField::updateAccessibility()
{
    // Each token's display string, followed by its problem in parentheses when it has one, joined
    // with ", ".
    QStringList texts;
    for (int i = 0; i < m_tokens.size(); ++i)
        texts.append(
            problemForToken(i).isEmpty()
                ? displayStringForToken(i)
                : QStringLiteral("%1 (%2)").arg(displayStringForToken(i), problemForToken(i)));
    const QString description = texts.join(QStringLiteral(", "));
    setAccessibleDescription(description);
    // The editor, which holds the focus, carries the same accessible name and description as the
    // field.
    m_editor->setAccessibleName(accessibleName());
    m_editor->setAccessibleDescription(description);
}

bool TokenSearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The field's own keys win over window shortcuts while the editor has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key to the editor as a KeyPress instead of
        // firing a shortcut. This holds for command keys always, and for delete, copy and cut
        // while tokens are selected.
        if (commandForKey(key) != Command::other ||
            (!m_selectedTokens.isEmpty() &&
             (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
              key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)))) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        if (handleEditorKey(static_cast<QKeyEvent*>(event)))
            return true;
        break;
    case QEvent::FocusIn:
        // When the field's window becomes active again, the results window is fitted and ordered
        // anew.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason)
            m_childWindow->adjustFrameAndOrdering();
        update();
        break;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason) {
            // Another window is active: the list waits hidden for the field's window.
            m_childWindow->setParentWindow(nullptr);
            m_childWindow->hide();
        } else if (reason != Qt::PopupFocusReason) {
            resignFirstResponder();
        }
        update();
        break;
    }
    default:
        break;
    }
    // Unless handled above, the event still goes on to the editor.
    return QWidget::eventFilter(watched, event);
}

QSize TokenSearchField::sizeHint() const
{
    QStyleOptionFrame option;
    option.initFrom(this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    // The height is the larger of the editor's height and the chip height plus 2, plus the frame
    // on both sides; the width is a fixed 260.
    const int height = std::max(m_editor->sizeHint().height(),
                                TokenSearchFieldCell(font(), palette()).tokenHeight() + 2) +
                       2 * frame;
    return {260, height};
}

QSize TokenSearchField::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

void TokenSearchField::selectAllTokens()
{
    QList<int> all;
    for (int i = 0; i < m_tokens.size(); ++i)
        all.append(i);
    setSelectedTokenIndexes(all);
    // The typed text is selected as well, while keys still reach handleTokenSelectionKey first as
    // long as tokens are selected.
    m_editor->selectAll();
}
