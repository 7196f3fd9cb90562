// The cover-sheet editor: the editing view in the cover-sheet window, the page drawn from it
// into "_cover.pdf", and that page put in front of the working document or taken out again.
#include "app/delegate/AppDelegate.h"

#include "ui_CoverSheetEditor.h"
#include "ui_CoverSheetPage.h"
#include "ui_CoverWindow.h"
#include "ui_MainWindow.h"

#include "app/base/AppStrings.h"
#include "app/views/DesktopManners.h"
#include "app/views/ScaledWidgetHost.h"
#include "app/views/TWColoredBackgroundView.h"
#include "app/views/InterfaceTexts.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"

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

struct AppDelegate::CoverSheetParts
{
    Ui::CoverWindow window;
    Ui::CoverSheetEditor editor;
    Ui::CoverSheetPage page;
    ScaledWidgetHost* editorHost = nullptr;
    QRectF editorFrame;
    // Filters the editor's key presses (Return) and the backdrop's resizes for the delegate.
    QObject* eventRelay = nullptr;
    // The editor as the window found it, for leaving without applying.
    QStringList fieldsWhenOpened;
    bool usedWhenOpened = true;
};

namespace {

// Hands Return in the editor's fields and resizes of the cover-sheet window to the delegate.
class CoverSheetEventRelay : public QObject
{
public:
    CoverSheetEventRelay(AppDelegate* delegate, QObject* parent)
        : QObject(parent)
        , m_delegate(delegate)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && !(key->modifiers() & ~Qt::KeypadModifier)) {
                // The filter sits on a field's viewport; the field is its parent.
                auto* field = qobject_cast<QTextEdit*>(watched->parent());
                if (field && m_delegate->control(field, field, QStringLiteral("insertNewline:")))
                    return true;
            }
        } else if (event->type() == QEvent::Resize && watched == m_delegate->coverBackdrop) {
            m_delegate->windowDidResize(m_delegate->coverWindow);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AppDelegate* m_delegate;
};

// The view drawn into a one-page vector PDF of its size: text stays text.
QByteArray pdfDataOfView(QWidget* view)
{
    if (QLayout* layout = view->layout())
        layout->activate();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    const int dpi = view->logicalDpiX();
    QPdfWriter writer(&buffer);
    writer.setResolution(dpi);
    writer.setPageSize(QPageSize(QSizeF(view->width() * 72.0 / dpi, view->height() * 72.0 / dpi),
                                 QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QCoreApplication::applicationName());
    QPainter painter(&writer);
    view->render(&painter, QPoint(), QRegion(),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    return data;
}

// Every line break of the platform's newline character set.
const QRegularExpression& newlineCharacters()
{
    static const QRegularExpression expression(
        QStringLiteral("[\\x{000A}-\\x{000D}\\x{0085}\\x{2028}\\x{2029}]"));
    return expression;
}

void copyFormattedText(QTextEdit* from, QTextEdit* to)
{
    QTextDocument* copy = from->document()->clone(to);
    // Text without a font of its own takes the page's.
    copy->setDefaultFont(to->font());
    copy->setDocumentMargin(0); // the text starts where its caption does
    to->setDocument(copy);
}

} // namespace

void AppDelegate::connectCoverSheetActions()
{
    m_coverSheet = std::make_shared<CoverSheetParts>();
    CoverSheetParts& parts = *m_coverSheet;

    auto* cover = new QWidget(window, Qt::Window);
    parts.window.setupUi(cover);
    InterfaceTexts::apply(cover, QStringLiteral("CoverWindow"));
    coverWindow = cover;
    coverBackdrop = parts.window.coverBackdrop;
    useCoverSheet = parts.window.useCoverSheet;
    coverZoomPopup = parts.window.coverZoomPopup;

    auto* editor = new QWidget;
    parts.editor.setupUi(editor);
    InterfaceTexts::apply(editor, QStringLiteral("CoverSheetEditor"));
    tmpCoverSheetView = editor;
    tmpCoverTo = parts.editor.tmpCoverTo;
    tmpCoverFrom = parts.editor.tmpCoverFrom;
    tmpCoverSubject = parts.editor.tmpCoverSubject;
    tmpCoverTextView = parts.editor.tmpCoverTextView;
    // The editor writes in the page's type size, so what is typed is what the page shows.
    for (QTextEdit* field : {tmpCoverTo, tmpCoverFrom, tmpCoverSubject, tmpCoverTextView}) {
        QFont font = field->font();
        font.setPointSize(12);
        field->setFont(font);
    }
    // The editor looks like the sheet it makes.
    QPalette sheet = editor->palette();
    sheet.setColor(QPalette::Window, Qt::white);
    sheet.setColor(QPalette::WindowText, Qt::black);
    editor->setPalette(sheet);
    parts.editorHost = new ScaledWidgetHost(editor, coverBackdrop);
    parts.editorHost->setGeometry(editor->geometry());
    parts.editorFrame = editor->geometry();

    // The page is never shown; it is only drawn into "_cover.pdf".
    auto* page = new QWidget(cover);
    page->hide();
    parts.page.setupUi(page);
    InterfaceTexts::apply(page, QStringLiteral("CoverSheetPage"));
    page->setFixedSize(page->size());
    QPalette paper = page->palette();
    paper.setColor(QPalette::Window, Qt::white);
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::WindowText, Qt::black);
    paper.setColor(QPalette::Text, Qt::black);
    page->setPalette(paper);
    coverView = page;
    coverTo = parts.page.coverTo;
    coverFrom = parts.page.coverFrom;
    coverSubject = parts.page.coverSubject;
    coverTextView = parts.page.coverTextView;
    coverToLabel = parts.page.coverToLabel;
    coverFromLabel = parts.page.coverFromLabel;
    coverDateValue = parts.page.coverDateValue;

    auto* relay = new CoverSheetEventRelay(this, cover);
    parts.eventRelay = relay;
    for (QTextEdit* field : {tmpCoverTo, tmpCoverFrom, tmpCoverSubject})
        field->viewport()->installEventFilter(relay);
    coverBackdrop->installEventFilter(relay);

    connect(tmpCoverTo, &QTextEdit::textChanged, this, [this] { controlTextDidChange(tmpCoverTo); });
    connect(tmpCoverFrom, &QTextEdit::textChanged, this,
            [this] { controlTextDidChange(tmpCoverFrom); });
    connect(parts.window.coverOKButton, &QPushButton::clicked, this,
            [this] { coverSheetOK(m_coverSheet->window.coverOKButton); });
    parts.window.coverCancelButton->setText(AppStrings::localized("cancel"));
    connect(parts.window.coverCancelButton, &QPushButton::clicked, this,
            [this] { coverSheetCancel(); });
    DesktopManners::leaveWithKeys(cover, [this] { coverSheetCancel(); });
    DesktopManners::fitOnScreen(cover);
    connect(coverZoomPopup, &QComboBox::activated, this,
            [this] { changeCoverSheetScale(coverZoomPopup); });
    connect(m_ui->actionCoverSheet, &QAction::triggered, this,
            [this] { openCoverSheet(m_ui->actionCoverSheet); });
    connect(m_ui->toolbarItemCoverSheet, &QAction::triggered, this,
            [this] { openCoverSheet(m_ui->toolbarItemCoverSheet); });
}

void AppDelegate::openCoverSheet(QObject* sender)
{
    Q_UNUSED(sender)
    coverBackdrop->setBgColor(QColor(128, 128, 128));
    coverBackdrop->setHasShadow(false);
    coverBackdrop->update();
    m_coverSheet->fieldsWhenOpened.clear();
    for (QTextEdit* field : {tmpCoverTo, tmpCoverFrom, tmpCoverSubject, tmpCoverTextView})
        m_coverSheet->fieldsWhenOpened.append(field->toHtml());
    m_coverSheet->usedWhenOpened = useCoverSheet->isChecked();
    // The fit needs the backdrop's size, which the window's layout gives it once shown.
    coverWindow->show();
    coverWindow->layout()->activate();
    updateCoverSheetScaling();
    coverWindow->raise();
    coverWindow->activateWindow();
    if (tmpCoverTo->toPlainText().isEmpty()) {
        m_coverSheet->editorHost->setFocus(Qt::OtherFocusReason);
        tmpCoverTo->setFocus(Qt::OtherFocusReason);
    }
}

void AppDelegate::coverSheetOK(QObject* sender)
{
    Q_UNUSED(sender)
    if (!useCoverSheet->isChecked()) {
        refreshCoverSheet(false, _hasCoverSheet);
        _hasCoverSheet = false;
    } else {
        copyFormattedText(tmpCoverTo, coverTo);
        copyFormattedText(tmpCoverFrom, coverFrom);
        copyFormattedText(tmpCoverSubject, coverSubject);
        copyFormattedText(tmpCoverTextView, coverTextView);
        const QDate today = coverSheetToday ? coverSheetToday() : QDate::currentDate();
        coverDateValue->setText(today.toString(QStringLiteral("dd.MM.yyyy")));
        coverToLabel->setHidden(coverTo->toPlainText().isEmpty());
        coverFromLabel->setHidden(coverFrom->toPlainText().isEmpty());
        VLFaxFileManager::writeFaxCoverFileForData(pdfDataOfView(coverView));
        refreshCoverSheet(true, _hasCoverSheet);
        _hasCoverSheet = true;
    }
    coverWindow->hide();
    coverToLabel->setHidden(false);
    coverFromLabel->setHidden(false);
}

void AppDelegate::coverSheetCancel()
{
    const QStringList& saved = m_coverSheet->fieldsWhenOpened;
    const QList<QTextEdit*> fields{tmpCoverTo, tmpCoverFrom, tmpCoverSubject, tmpCoverTextView};
    for (qsizetype i = 0; i < fields.size() && i < saved.size(); ++i)
        fields[i]->setHtml(saved[i]);
    useCoverSheet->setChecked(m_coverSheet->usedWhenOpened);
    coverWindow->hide();
}

void AppDelegate::refreshCoverSheet(bool add, bool existing)
{
    const QUrl coverURL = VLFaxFileManager::fileURLForFaxCover();
    VLFaxFileManager::WriteFailure failure = VLFaxFileManager::WriteFailure::None;
    settleWorkingDocument(); // the cover goes in front of the document as it is now
    if (add) {
        if (!documentPath.isEmpty()) {
            failure = VLPDFGenerator::combineCoverSheet(coverURL, documentPath, documentPath, existing);
        } else {
            documentPath = VLFaxFileManager::fileURLForOriginale();
            failure = VLPDFGenerator::combinePDFURLs({coverURL}, documentPath, false);
        }
        workingDocumentChanged();
        processSFFForData(QByteArray());
    } else if (existing) {
        if (QFile::exists(VLFaxFileManager::filePathForFaxCover()) && !documentPath.isEmpty()) {
            failure = VLPDFGenerator::removePage(1, documentPath, documentPath);
            VLFaxFileManager::deleteFaxCoverFile();
            workingDocumentChanged();
            processSFFForData(QByteArray());
        }
    }
    showWriteFailure(failure);
}

void AppDelegate::controlTextDidChange(QObject* control)
{
    if (control != tmpCoverTo && control != tmpCoverFrom)
        return;
    auto* field = static_cast<QTextEdit*>(control);
    const QStringList lines = field->toPlainText().split(newlineCharacters());
    if (lines.size() < 4)
        return;
    // Taking the last character away is this change's answer, not a change of its own.
    const QSignalBlocker blocker(field);
    QTextCursor cursor(field->document());
    cursor.movePosition(QTextCursor::End);
    cursor.deletePreviousChar();
    field->viewport()->update();
}

bool AppDelegate::control(QObject* sender, QTextEdit* textView, const QString& command)
{
    Q_UNUSED(sender)
    if (command != QLatin1String("insertNewline:") || !textView)
        return false;
    textView->textCursor().insertText(QStringLiteral("\n"));
    return true;
}

void AppDelegate::changeCoverSheetScale(QComboBox* popup)
{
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

void AppDelegate::resetScaling()
{
    m_coverSheet->editorFrame = _coverSheetFrame;
    m_coverSheet->editorHost->setScaleFactors(QSizeF(1.0, 1.0));
    m_coverSheet->editorHost->setGeometry(_coverSheetFrame);
}

void AppDelegate::setScale(const QSizeF& factors)
{
    resetScaling();
    const QRectF unscaled = m_coverSheet->editorFrame;
    const QSizeF size(unscaled.width() * factors.width(), unscaled.height() * factors.height());
    m_coverSheet->editorHost->setScaleFactors(factors);
    // Centred on the backdrop; a page larger than the backdrop keeps its top-left corner.
    const QPointF topLeft(qMax(0.0, (coverBackdrop->width() - size.width()) * 0.5),
                          qMax(0.0, (coverBackdrop->height() - size.height()) * 0.5));
    m_coverSheet->editorFrame = QRectF(topLeft, size);
    m_coverSheet->editorHost->setGeometry(m_coverSheet->editorFrame.toAlignedRect());
    m_coverSheet->editorHost->update();
}

QSizeF AppDelegate::scale() const
{
    return m_coverSheet->editorHost->scaleFactors();
}

void AppDelegate::updateCoverSheetScaling()
{
    if (!_didLaunch || _coverSheetFrame.isEmpty())
        return;
    const qreal ratio = qreal(coverWindow->width()) / _coverSheetFrame.width();
    const qreal backdropHeight = coverBackdrop->height();
    if (_coverSheetFrame.height() > backdropHeight) {
        const qreal s = backdropHeight / _coverSheetFrame.height();
        setScale(QSizeF(s, s));
    } else if (ratio < 1.0) {
        setScale(QSizeF(ratio, ratio));
    } else {
        resetScaling();
    }
    QRectF& frame = m_coverSheet->editorFrame;
    frame.moveTopLeft(QPointF((coverBackdrop->width() - frame.width()) * 0.5,
                              (coverBackdrop->height() - frame.height()) * 0.5));
    m_coverSheet->editorHost->setGeometry(frame.toAlignedRect());
}

void AppDelegate::windowDidResize(QWidget* resized)
{
    if (resized == coverWindow)
        updateCoverSheetScaling();
}

QRectF AppDelegate::coverEditorFrame() const
{
    return m_coverSheet->editorFrame;
}
