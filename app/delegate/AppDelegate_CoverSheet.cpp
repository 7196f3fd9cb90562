// The cover sheet's entry points, and its page put in front of the working document or taken
// out again.
#include "app/delegate/AppDelegate.h"

#include "ui_MainWindow.h"

#include "app/roles/CoverSheet.h"
#include "app/roles/Preview.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"

#include <QComboBox>
#include <QFile>
#include <QTextEdit>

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

void AppDelegate::refreshCoverSheet(bool add, bool existing)
{
    const QUrl coverURL = VLFaxFileManager::fileURLForFaxCover();
    VLFaxFileManager::WriteFailure failure = VLFaxFileManager::WriteFailure::None;
    settleWorkingDocument(); // the cover goes in front of the document as it is now
    const QUrl working = m_preview->documentPath();
    if (add) {
        if (!working.isEmpty()) {
            failure = VLPDFGenerator::combineCoverSheet(coverURL, working, working, existing);
        } else {
            m_preview->setDocumentPath(VLFaxFileManager::fileURLForOriginale());
            failure = VLPDFGenerator::combinePDFURLs({coverURL}, m_preview->documentPath(), false);
        }
        m_preview->workingDocumentChanged();
        processSFFForData(QByteArray());
    } else if (existing) {
        if (QFile::exists(VLFaxFileManager::filePathForFaxCover()) && !working.isEmpty()) {
            failure = VLPDFGenerator::removePage(1, working, working);
            VLFaxFileManager::deleteFaxCoverFile();
            m_preview->workingDocumentChanged();
            processSFFForData(QByteArray());
        }
    }
    showWriteFailure(failure);
}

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
