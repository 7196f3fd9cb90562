// The cover sheet's entry points, and its page put in front of the working document or taken
// out again.
#include "app/delegate/AppDelegate.h"

#include "ui_MainWindow.h"

#include "app/models/WorkingDocument.h"
#include "app/roles/CoverSheet.h"
#include "app/roles/Preview.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"

#include <QComboBox>
#include <QFile>
#include <QTextEdit>

// Creates the cover-sheet role and wires it up. A chosen cover reaches refreshCoverSheet, and the
// menu command and the toolbar item both open the sheet. Every other method in this file goes
// through m_coverSheet, so this must run first.
void AppDelegate::connectCoverSheetActions()
{
    m_coverSheet = new CoverSheet(window, this);
    connect(m_coverSheet, &CoverSheet::coverSheetChosen, this, &AppDelegate::refreshCoverSheet);
    connect(m_ui->actionCoverSheet, &QAction::triggered, this,
            [this] { openCoverSheet(m_ui->actionCoverSheet); });
    connect(m_ui->toolbarItemCoverSheet, &QAction::triggered, this,
            [this] { openCoverSheet(m_ui->toolbarItemCoverSheet); });
}

void AppDelegate::openCoverSheet(QObject* sender)
{
    Q_UNUSED(sender)
    m_coverSheet->open();
}

void AppDelegate::coverSheetOK(QObject* sender)
{
    Q_UNUSED(sender)
    m_coverSheet->ok();
}

void AppDelegate::coverSheetCancel()
{
    m_coverSheet->cancel();
}

// With add set, the cover goes in front and existing tells the document whether a cover was
// already there. With add clear, the cover is taken out only when one existed and a document path
// is set; otherwise nothing happens. Either way, written renders the preview from empty data and
// then reports the write's outcome.
void AppDelegate::refreshCoverSheet(bool add, bool existing)
{
    WorkingDocument* document = m_preview->workingDocument();
    // Rendered again once the working document is written.
    const auto written = [this](VLFaxFileManager::WriteFailure failure) {
        processSFFForData(QByteArray());
        showWriteFailure(failure);
    };
    if (add) {
        // The check is made before the path is filled in. putCoverInFront then learns whether
        // there were pages of the user's own, even though a path always exists from here on.
        const bool hasDocument = !m_preview->documentPath().isEmpty();
        if (!hasDocument)
            m_preview->setDocumentPath(VLFaxFileManager::fileURLForOriginale());
        // The preview is told the document changed before the asynchronous write is started, not
        // after.
        m_preview->workingDocumentChanged();
        document->putCoverInFront(m_coverSheet->coverPdf(), existing, hasDocument, written);
    } else if (existing && !m_preview->documentPath().isEmpty()) {
        m_preview->workingDocumentChanged();
        document->takeCoverOut(written);
    }
}

// This and the following methods hand their calls unchanged to the cover-sheet role created in
// connectCoverSheetActions.
void AppDelegate::controlTextDidChange(QObject* control)
{
    m_coverSheet->controlTextDidChange(control);
}

bool AppDelegate::control(QObject* sender, QTextEdit* textView, const QString& command)
{
    return m_coverSheet->control(sender, textView, command);
}

void AppDelegate::changeCoverSheetScale(QComboBox* popup)
{
    m_coverSheet->changeCoverSheetScale(popup);
}

void AppDelegate::resetScaling()
{
    m_coverSheet->resetScaling();
}

void AppDelegate::setScale(const QSizeF& factors)
{
    m_coverSheet->setScale(factors);
}

QSizeF AppDelegate::scale() const
{
    return m_coverSheet->scale();
}

void AppDelegate::updateCoverSheetScaling()
{
    m_coverSheet->updateCoverSheetScaling();
}

void AppDelegate::windowDidResize(QWidget* resized)
{
    m_coverSheet->windowDidResize(resized);
}

QRectF AppDelegate::coverEditorFrame() const
{
    return m_coverSheet->coverEditorFrame();
}
