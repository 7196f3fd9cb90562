/*
 * Builds the cover-sheet window, the editor that is scaled inside its backdrop, and a hidden page
 * widget, and keeps the three in step. open() saves the editor's fields and check box so that
 * cancel() can put them back. ok() copies the editor's formatted text onto the page, dates it,
 * draws it into a one-page PDF and emits coverSheetChosen() with whether a cover page already
 * stood in front. An event relay sends Return, Ctrl+Tab and backdrop resizes back into control()
 * and windowDidResize(). The scaling methods size and centre the editor's host from the frame kept
 * by rememberEditorFrame(), so that call must come before scaling gives the editor a size.
 */
#include "app/roles/CoverSheet.h"

#include "ui_CoverSheetEditor.h"
#include "ui_CoverSheetPage.h"
#include "ui_CoverWindow.h"

#include "app/base/AppStrings.h"
#include "app/views/DesktopManners.h"
#include "app/views/InterfaceTexts.h"
#include "app/views/ScaledWidgetHost.h"
#include "app/views/TWColoredBackgroundView.h"
#include "core/files/VLFaxFileManager.h"
#include "platform/LocaleFormats.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTextEdit>

// Holds the generated UI structs and the editor's scaling and snapshot state, which stay out of
// the header; the constructor fills it.
struct CoverSheet::Parts
{
    Ui::CoverWindow window;
    Ui::CoverSheetEditor editor;
    Ui::CoverSheetPage page;
    ScaledWidgetHost* editorHost = nullptr;
    // The editor's current frame in backdrop coordinates; it starts as the editor's designed
    // geometry and is replaced by each resetScaling() and setScale().
    QRectF editorFrame;
    // Filters the editor's key presses (Return) and the backdrop's resizes for the editor.
    QObject* eventRelay = nullptr;
    // The editor as the window found it, for leaving without applying.
    QStringList fieldsWhenOpened;
    // Stays true until the first open(), so a cancel() before any open() ticks the check box.
    bool usedWhenOpened = true;
};

namespace {

// Hands Return in the editor's fields and resizes of the cover-sheet window to the editor;
// Ctrl+Tab types a tab into the text body, where Tab moves on to the next control.
class CoverSheetEventRelay : public QObject
{
public:
    // `delegate` is not owned. The relay's parent is the cover window, so it goes when that window
    // goes.
    CoverSheetEventRelay(CoverSheet* delegate, QObject* parent)
        : QObject(parent), m_delegate(delegate)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
                // Only the text body has the filter on the QTextEdit itself; the other three
                // fields have it on their viewports, so this cast succeeds only for the body.
                if (auto* body = qobject_cast<QTextEdit*>(watched)) {
                    body->textCursor().insertText(QStringLiteral("\t"));
                    return true;
                }
            }
            // Return or Enter with no modifier other than the keypad flag. Swallowing the event
            // once control() has inserted the break stops the field from handling the same key a
            // second time.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & ~Qt::KeypadModifier)) {
                // The filter sits on a field's viewport; the field is its parent.
                auto* field = qobject_cast<QTextEdit*>(watched->parent());
                if (field && m_delegate->control(field, field, QStringLiteral("insertNewline:")))
                    return true;
            }
        } else if (event->type() == QEvent::Resize && watched == m_delegate->coverBackdrop()) {
            // The backdrop's resize is passed on as a resize of the cover window, which is the one
            // window that windowDidResize() acts on.
            m_delegate->windowDidResize(m_delegate->coverWindow());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CoverSheet* m_delegate;
};

// The view drawn into a one-page vector PDF of its size: text stays text.
QByteArray pdfDataOfView(QWidget* view)
{
    // The page widget is never shown, so its layout is activated here to give the children their
    // geometry before rendering.
    if (QLayout* layout = view->layout())
        layout->activate();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The writer's resolution is set to the widget's DPI, so one painter unit is one widget pixel.
    // The page size turns pixels into points; for example, 612×792 px at 96 dpi gives 459×594 pt.
    const int dpi = view->logicalDpiX();
    QPdfWriter writer(&buffer);
    writer.setResolution(dpi);
    writer.setPageSize(QPageSize(QSizeF(view->width() * 72.0 / dpi, view->height() * 72.0 / dpi),
                                 QPageSize::Point, QString(), QPageSize::ExactMatch));
    // With zero margins, rendering at QPoint() starts at the page's corner, so the page is exactly
    // the widget.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QCoreApplication::applicationName());
    QPainter painter(&writer);
    // DrawWindowBackground paints the palette's white Window colour as the sheet's paper.
    view->render(&painter, QPoint(), QRegion(),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    return data;
}

// Every line break of the platform's newline character set.
const QRegularExpression& newlineCharacters()
{
    // Built once and shared; controlTextDidChange() uses it to count the lines in the To and From
    // fields.
    static const QRegularExpression expression(
        QStringLiteral("[\\x{000A}-\\x{000D}\\x{0085}\\x{2028}\\x{2029}]"));
    return expression;
}

void copyFormattedText(QTextEdit* from, QTextEdit* to)
{
    // The clone is parented to `to`, so the page field owns the copy, and later edits in the
    // editor do not reach the page.
    QTextDocument* copy = from->document()->clone(to);
    // Text without a font of its own takes the page's.
    copy->setDefaultFont(to->font());
    copy->setDocumentMargin(0); // the text starts where its caption does
    to->setDocument(copy);
}

} // namespace

CoverSheet::CoverSheet(QWidget* mainWindow, QObject* parent)
    : QObject(parent), m_parts(std::make_shared<Parts>())
{
    CoverSheet::Parts& parts = *m_parts;

    // The cover window is a separate top-level window with `mainWindow` as its parent; the raw
    // member pointers below point into its Qt object tree.
    auto* cover = new QWidget(mainWindow, Qt::Window);
    parts.window.setupUi(cover);
    InterfaceTexts::apply(cover, QStringLiteral("CoverWindow"));
    m_coverWindow = cover;
    m_coverBackdrop = parts.window.coverBackdrop;
    m_useCoverSheet = parts.window.useCoverSheet;
    m_coverZoomPopup = parts.window.coverZoomPopup;

    // The editor is created without a parent and then handed to a ScaledWidgetHost inside the
    // backdrop.
    auto* editor = new QWidget;
    parts.editor.setupUi(editor);
    InterfaceTexts::apply(editor, QStringLiteral("CoverSheetEditor"));
    m_tmpCoverSheetView = editor;
    m_tmpCoverTo = parts.editor.tmpCoverTo;
    m_tmpCoverFrom = parts.editor.tmpCoverFrom;
    m_tmpCoverSubject = parts.editor.tmpCoverSubject;
    m_tmpCoverTextView = parts.editor.tmpCoverTextView;
    // The editor writes in the page's type size, so what is typed is what the page shows.
    for (QTextEdit* field : {m_tmpCoverTo, m_tmpCoverFrom, m_tmpCoverSubject, m_tmpCoverTextView}) {
        QFont font = field->font();
        font.setPointSize(12);
        field->setFont(font);
    }
    // The editor looks like the sheet it makes.
    QPalette sheet = editor->palette();
    sheet.setColor(QPalette::Window, Qt::white);
    sheet.setColor(QPalette::WindowText, Qt::black);
    editor->setPalette(sheet);
    parts.editorHost = new ScaledWidgetHost(editor, m_coverBackdrop);
    // The host starts at the editor's own designed geometry, which is also the editor frame until
    // scaling changes it.
    parts.editorHost->setGeometry(editor->geometry());
    parts.editorFrame = editor->geometry();

    // The page is never shown; it is only drawn into "_cover.pdf".
    auto* page = new QWidget(cover);
    page->hide();
    parts.page.setupUi(page);
    InterfaceTexts::apply(page, QStringLiteral("CoverSheetPage"));
    // Fixing the size keeps the drawn PDF page at the designed size whatever the layout would do.
    page->setFixedSize(page->size());
    QPalette paper = page->palette();
    paper.setColor(QPalette::Window, Qt::white);
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::WindowText, Qt::black);
    paper.setColor(QPalette::Text, Qt::black);
    page->setPalette(paper);
    m_coverView = page;
    m_coverTo = parts.page.coverTo;
    m_coverFrom = parts.page.coverFrom;
    m_coverSubject = parts.page.coverSubject;
    m_coverTextView = parts.page.coverTextView;
    m_coverToLabel = parts.page.coverToLabel;
    m_coverFromLabel = parts.page.coverFromLabel;
    m_coverDateValue = parts.page.coverDateValue;

    // The relay filters three fields on their viewports but the body on itself, which is what lets
    // its Ctrl+Tab branch tell the body apart.
    auto* relay = new CoverSheetEventRelay(this, cover);
    parts.eventRelay = relay;
    for (QTextEdit* field : {m_tmpCoverTo, m_tmpCoverFrom, m_tmpCoverSubject})
        field->viewport()->installEventFilter(relay);
    m_tmpCoverTextView->installEventFilter(relay);
    m_coverBackdrop->installEventFilter(relay);

    // Only To and From have the line limit; Subject and the body do not.
    connect(m_tmpCoverTo, &QTextEdit::textChanged, this,
            [this] { controlTextDidChange(m_tmpCoverTo); });
    connect(m_tmpCoverFrom, &QTextEdit::textChanged, this,
            [this] { controlTextDidChange(m_tmpCoverFrom); });
    connect(parts.window.coverOKButton, &QPushButton::clicked, this, [this] { ok(); });
    // Set after InterfaceTexts::apply, so this localized text is the one that stays.
    parts.window.coverCancelButton->setText(AppStrings::localized("cancel"));
    connect(parts.window.coverCancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    DesktopManners::leaveWithKeys(cover, [this] { cancel(); });
    DesktopManners::fitOnScreen(cover);
    // `activated` fires only on a choice made by the user, not when the index is set from code.
    connect(m_coverZoomPopup, &QComboBox::activated, this,
            [this] { changeCoverSheetScale(m_coverZoomPopup); });
}

CoverSheet::~CoverSheet() = default;

void CoverSheet::reset()
{
    for (QTextEdit* field : {m_tmpCoverTo, m_tmpCoverFrom, m_tmpCoverSubject, m_tmpCoverTextView}) {
        if (field)
            field->clear();
    }
    if (m_useCoverSheet)
        m_useCoverSheet->setChecked(true);
}

// An empty frame, whether because there is no editor or because this has not run yet, makes
// updateCoverSheetScaling() do nothing.
void CoverSheet::rememberEditorFrame()
{
    m_coverSheetFrame = m_tmpCoverSheetView ? m_tmpCoverSheetView->geometry() : QRect();
}

bool CoverSheet::isUsed() const
{
    return m_useCoverSheet && m_useCoverSheet->isChecked();
}

QString CoverSheet::subject() const
{
    return m_coverSubject ? m_coverSubject->toPlainText() : QString();
}

void CoverSheet::open()
{
    m_coverBackdrop->setBgColor(QColor(128, 128, 128));
    m_coverBackdrop->setHasShadow(false);
    m_coverBackdrop->update();
    // The fields are saved as HTML, so cancel() restores the formatting as well as the text.
    m_parts->fieldsWhenOpened.clear();
    for (QTextEdit* field : {m_tmpCoverTo, m_tmpCoverFrom, m_tmpCoverSubject, m_tmpCoverTextView})
        m_parts->fieldsWhenOpened.append(field->toHtml());
    m_parts->usedWhenOpened = m_useCoverSheet->isChecked();
    // The fit needs the backdrop's size, which the window's layout gives it once shown.
    m_coverWindow->show();
    m_coverWindow->layout()->activate();
    updateCoverSheetScaling();
    m_coverWindow->raise();
    m_coverWindow->activateWindow();
    // Focus goes into the To field only when that field is empty: the host takes focus first, then
    // the field inside it.
    if (m_tmpCoverTo->toPlainText().isEmpty()) {
        m_parts->editorHost->setFocus(Qt::OtherFocusReason);
        m_tmpCoverTo->setFocus(Qt::OtherFocusReason);
    }
}

void CoverSheet::ok()
{
    if (!m_useCoverSheet->isChecked()) {
        // `existing` is the flag as it was before this OK, and it is updated only afterwards. For
        // example, the first OK with the cover used emits (true, false); a second emits (true,
        // true); unticking it then emits (false, true).
        Q_EMIT coverSheetChosen(false, m_hasCoverSheet);
        m_hasCoverSheet = false;
    } else {
        copyFormattedText(m_tmpCoverTo, m_coverTo);
        copyFormattedText(m_tmpCoverFrom, m_coverFrom);
        copyFormattedText(m_tmpCoverSubject, m_coverSubject);
        copyFormattedText(m_tmpCoverTextView, m_coverTextView);
        // m_today is the hook for tests; without it the page is dated today.
        const QDate today = m_today ? m_today() : QDate::currentDate();
        m_coverDateValue->setText(LocaleFormats::dateText(today));
        // Empty To or From captions are hidden only while the page is drawn; both are shown again
        // after the window hides.
        m_coverToLabel->setHidden(m_coverTo->toPlainText().isEmpty());
        m_coverFromLabel->setHidden(m_coverFrom->toPlainText().isEmpty());
        // The PDF is drawn before the signal, so receivers that read coverPdf() get the new page.
        m_coverPdf = pdfDataOfView(m_coverView);
        Q_EMIT coverSheetChosen(true, m_hasCoverSheet);
        m_hasCoverSheet = true;
    }
    m_coverWindow->hide();
    m_coverToLabel->setHidden(false);
    m_coverFromLabel->setHidden(false);
}

void CoverSheet::cancel()
{
    const QStringList& saved = m_parts->fieldsWhenOpened;
    const QList<QTextEdit*> fields{m_tmpCoverTo, m_tmpCoverFrom, m_tmpCoverSubject,
                                   m_tmpCoverTextView};
    // Bounded by both sizes, so a cancel() before any open() leaves every field as it is.
    for (qsizetype i = 0; i < fields.size() && i < saved.size(); ++i)
        fields[i]->setHtml(saved[i]);
    m_useCoverSheet->setChecked(m_parts->usedWhenOpened);
    m_coverWindow->hide();
}

void CoverSheet::controlTextDidChange(QObject* control)
{
    if (control != m_tmpCoverTo && control != m_tmpCoverFrom)
        return;
    auto* field = static_cast<QTextEdit*>(control);
    // The line count is what splitting on any newline character gives. For "a\nb\nc" typed with a
    // trailing break, the text "a\nb\nc\n" splits into 4 parts, so the document's last character,
    // the break, is removed and 3 lines remain.
    const QStringList lines = field->toPlainText().split(newlineCharacters());
    if (lines.size() < 4)
        return;
    // Taking the last character away is this change's answer, not a change of its own.
    const QSignalBlocker blocker(field);
    // It is the document's final character that goes, wherever the change was made.
    QTextCursor cursor(field->document());
    cursor.movePosition(QTextCursor::End);
    cursor.deletePreviousChar();
    field->viewport()->update();
}

bool CoverSheet::control(QObject* sender, QTextEdit* textView, const QString& command)
{
    Q_UNUSED(sender)
    if (command != QLatin1String("insertNewline:") || !textView)
        return false;
    textView->textCursor().insertText(QStringLiteral("\n"));
    return true;
}

void CoverSheet::changeCoverSheetScale(QComboBox* popup)
{
    // Index 0 means 100% and index 1 means 75%; any other index leaves the scale as it is.
    switch (popup->currentIndex()) {
    case 0:
        setScale(QSizeF(1.0, 1.0));
        break;
    case 1:
        setScale(QSizeF(0.75, 0.75));
        break;
    default:
        break;
    }
}

void CoverSheet::resetScaling()
{
    // Puts the host back at the remembered unscaled frame and position, at factor 1.
    m_parts->editorFrame = m_coverSheetFrame;
    m_parts->editorHost->setScaleFactors(QSizeF(1.0, 1.0));
    m_parts->editorHost->setGeometry(m_coverSheetFrame);
}

void CoverSheet::setScale(const QSizeF& factors)
{
    // Resetting first makes the factors apply to the unscaled frame, so repeated calls do not
    // compound.
    resetScaling();
    const QRectF unscaled = m_parts->editorFrame;
    // For example, a 600×800 frame at 0.75 becomes 450×600; on a 700×500 backdrop its top-left is
    // (125, 0), since the negative vertical offset is clamped to 0.
    const QSizeF size(unscaled.width() * factors.width(), unscaled.height() * factors.height());
    m_parts->editorHost->setScaleFactors(factors);
    // Centred on the backdrop; a page larger than the backdrop keeps its top-left corner.
    const QPointF topLeft(qMax(0.0, (m_coverBackdrop->width() - size.width()) * 0.5),
                          qMax(0.0, (m_coverBackdrop->height() - size.height()) * 0.5));
    m_parts->editorFrame = QRectF(topLeft, size);
    m_parts->editorHost->setGeometry(m_parts->editorFrame.toAlignedRect());
    m_parts->editorHost->update();
}

QSizeF CoverSheet::scale() const
{
    return m_parts->editorHost->scaleFactors();
}

void CoverSheet::updateCoverSheetScaling()
{
    if (m_coverSheetFrame.isEmpty())
        return;
    // The ratio uses the window's width, while the height test below uses the backdrop's height.
    const qreal ratio = qreal(m_coverWindow->width()) / m_coverSheetFrame.width();
    const qreal backdropHeight = m_coverBackdrop->height();
    // Overflowing height takes priority. For example, an 800-high frame on a 500-high backdrop
    // gets s = 0.625, making 600×800 into 375×500; otherwise a window narrower than the frame
    // scales by the width ratio, and otherwise the scale returns to 1.
    if (m_coverSheetFrame.height() > backdropHeight) {
        const qreal s = backdropHeight / m_coverSheetFrame.height();
        setScale(QSizeF(s, s));
    } else if (ratio < 1.0) {
        setScale(QSizeF(ratio, ratio));
    } else {
        resetScaling();
    }
    QRectF& frame = m_parts->editorFrame;
    // Centres the frame again, here without setScale()'s clamp at 0.
    frame.moveTopLeft(QPointF((m_coverBackdrop->width() - frame.width()) * 0.5,
                              (m_coverBackdrop->height() - frame.height()) * 0.5));
    m_parts->editorHost->setGeometry(frame.toAlignedRect());
}

void CoverSheet::windowDidResize(QWidget* resized)
{
    if (resized == m_coverWindow)
        updateCoverSheetScaling();
}

QRectF CoverSheet::coverEditorFrame() const
{
    // This is the scaled frame as laid out now; unscaledFrame() gives the remembered one.
    return m_parts->editorFrame;
}
