// Document intake and the fax-look preview.
#include "app/delegate/AppDelegate.h"
#include "app/roles/CoverSheet.h"
#include "app/roles/PageList.h"

#include "ui_MainWindow.h"
#include "ui_ThresholdPopover.h"

#include "app/base/AppStrings.h"
#include "app/delegate/OBFaxCommand.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/InterfaceTexts.h"
#include "app/views/PopupBubble.h"
#include "app/views/TWPDFCollectionView.h"
#include "app/views/TokenSearchField.h"
#include "app/windows/UserNotices.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/FaxPreviewPages.h"
#include "core/render/VLFaxHelper.h"
#include "core/render/VLPDFGenerator.h"
#include "platform/NativeFileName.h"
#include "platform/RegularFile.h"
#include "platform/ResourceFolder.h"
#include "platform/SystemLog.h"
#include "platform/scripting/ScriptingService.h"

#include <poppler-qt6.h>

#include <QAbstractButton>
#include <QActionGroup>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Larger files are refused rather than read: no fax document comes near this, and reading it
// whole would hold the window up.
constexpr qint64 kMaxDocumentBytes = qint64(128) * 1024 * 1024;

const char* const kPluginPackageName = "calnivo Ormelind Plug-In.pkg";

std::optional<QByteArray> readDocumentFile(const QString& path, QString* reason)
{
    return RegularFile::read(path, kMaxDocumentBytes, reason);
}

// The working files' folder is made by the history store at start-up; intake must not depend
// on that having worked.
void ensureWorkingFolder()
{
    QDir().mkpath(QFileInfo(VLFaxFileManager::filePathForOriginale()).path());
}

struct PreviewRendering
{
    QByteArray rendering;  // the written "_processedFaxFile.pdf"; empty when none was written
    QList<int> blankPages; // 0-based, pages the renderer had to leave blank
    QList<VLPDFGenerator::BlankReason> blankReasons; // the reason of each of those pages
};

PreviewRendering renderPreview(const QByteArray& data, const QString& header, qint64 type,
                               qint64 level, const VLPDFGenerator::PageHandOver& pageDone)
{
    PreviewRendering result;
    VLPDFGenerator::generatePDFWithData(data, header, type, level, &result.rendering,
                                        &result.blankPages, &result.blankReasons, pageDone);
    return result;
}

QMutex s_previewPageHookMutex;
std::function<void(int)> s_previewPageHook;

void callPreviewPageHook(int pageIndex)
{
    std::function<void(int)> hook;
    {
        QMutexLocker lock(&s_previewPageHookMutex);
        hook = s_previewPageHook;
    }
    if (hook)
        hook(pageIndex);
}

// The notice over the preview: the pages left blank, grouped by why, and that a fax of this
// rendering would lack them. Empty when every page was drawn.
QString blankPagesNotice(const QList<int>& pages, const QList<VLPDFGenerator::BlankReason>& reasons)
{
    using Reason = VLPDFGenerator::BlankReason;
    const struct
    {
        Reason reason;
        const char* key;
    } groups[] = {{Reason::TimeLimit, "pages_left_blank_time_limit"},
                  {Reason::UnusableSize, "pages_left_blank_unusable_size"},
                  {Reason::Unreadable, "pages_left_blank_unreadable"}};
    QStringList sentences;
    for (const auto& group : groups) {
        QStringList numbers;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // A page without a known reason is named as unreadable.
            const Reason reason = i < reasons.size() ? reasons[i] : Reason::Unreadable;
            if (reason == group.reason)
                numbers.append(QString::number(pages[i] + 1));
        }
        if (!numbers.isEmpty())
            sentences.append(
                AppStrings::localized(group.key).arg(numbers.join(QLatin1String(", "))));
    }
    if (sentences.isEmpty())
        return {};
    sentences.append(AppStrings::localized("pages_left_blank_incomplete"));
    return sentences.join(QLatin1Char(' '));
}

} // namespace

void AppDelegate::connectIntakeActions()
{
    connect(pdfView, &DragDropPDFView::fileDropped, this,
            [this](const QString& path) { processFaxFileForPath(path, false); });
    createDocumentTypeControls();
    m_documentIntake = new DocumentIntake(kMaxDocumentBytes, this);
    connect(m_documentIntake, &DocumentIntake::finished, this, &AppDelegate::documentTakenIn);

    connect(m_ui->actionNewFax, &QAction::triggered, this,
            [this] { openFaxWindow(m_ui->actionNewFax); });
    connect(m_ui->toolbarItemNewFax, &QAction::triggered, this,
            [this] { openFaxWindow(m_ui->toolbarItemNewFax); });
    connect(m_ui->actionAddPDF, &QAction::triggered, this, [this] { addPage(m_ui->actionAddPDF); });
    connect(m_ui->toolbarItemAddPage, &QAction::triggered, this,
            [this] { addPage(m_ui->toolbarItemAddPage); });
    connect(m_ui->actionDeletePage, &QAction::triggered, this,
            [this] { deletePage(m_ui->actionDeletePage); });
    connect(m_ui->toolbarItemDeletePage, &QAction::triggered, this,
            [this] { deletePage(m_ui->toolbarItemDeletePage); });
    connect(m_ui->actionThreshold, &QAction::triggered, this,
            [this] { showThresholdPopover(m_ui->actionThreshold); });
    connect(m_ui->toolbarItemThreshold, &QAction::triggered, this,
            [this] { showThresholdPopover(m_ui->toolbarItemThreshold); });

    auto* service = new ScriptingService(
        [this](const ScriptCommand& command) {
            handOverCommand(command.code, command.directParameter, command.arguments);
        },
        this);
    service->registerOn(QDBusConnection::sessionBus());
    m_scriptingService = service;
}

// The document-type control (two segments) stands in the toolbar where its item was; the
// menu's two items choose a segment. The threshold control lives in its popover.
void AppDelegate::createDocumentTypeControls()
{
    auto* segments = new QWidget(window);
    segments->setObjectName(QStringLiteral("documentTypeSegments"));
    segments->setAccessibleName(m_ui->toolbarItemDocumentType->text());
    auto* layout = new QHBoxLayout(segments);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    documentTypeControl = new QButtonGroup(segments);
    documentTypeControl->setObjectName(QStringLiteral("documentTypeControl"));
    documentTypeControl->setExclusive(true);
    const QList<QAction*> menuItems{documentTypeTextItem, documentTypeMixedItem};
    for (int segment = 0; segment < 2; ++segment) {
        auto* button = new QToolButton(segments);
        button->setCheckable(true);
        button->setAutoRaise(false);
        QString label = menuItems[segment]->text();
        label.remove(QLatin1Char('&'));
        label = label.section(QLatin1Char(' '), -1);
        button->setText(label);
        button->setAccessibleName(label);
        button->setChecked(segment == _documentType);
        documentTypeControl->addButton(button, segment);
        layout->addWidget(button);
    }
    auto* item = new QWidgetAction(window);
    item->setObjectName(QStringLiteral("toolbarItemDocumentType"));
    item->setText(m_ui->toolbarItemDocumentType->text());
    item->setDefaultWidget(segments);
    toolbar->insertAction(m_ui->toolbarItemDocumentType, item);
    toolbar->removeAction(m_ui->toolbarItemDocumentType);
    documentTypeToolbarItem = item;

    auto* menuGroup = new QActionGroup(window);
    menuGroup->addAction(documentTypeTextItem);
    menuGroup->addAction(documentTypeMixedItem);
    connect(documentTypeControl, &QButtonGroup::idClicked, this,
            [this] { changeDocumentType(documentTypeControl); });
    for (int segment = 0; segment < 2; ++segment) {
        connect(menuItems[segment], &QAction::triggered, this, [this, segment] {
            documentTypeControl->button(segment)->setChecked(true);
            changeDocumentType(documentTypeControl);
        });
    }

    auto* popover = new QFrame(window, Qt::Popup);
    Ui::ThresholdPopover form;
    form.setupUi(popover);
    InterfaceTexts::apply(popover, QStringLiteral("ThresholdPopover"));
    thresholdPopover = popover;
    thresholdControl = form.thresholdControl;
    thresholdControl->setValue(int(_documentTypeThreshold));
    connect(thresholdControl, &QSlider::valueChanged, this,
            [this] { changeThreshold(thresholdControl); });
}

void AppDelegate::openFaxWindow(QObject* sender)
{
    if (!sender) {
        newFaxReset(ResetSender::None, QString());
        return;
    }
    // A toolbar item is no menu item: only the menu's command (and start-up's separator)
    // brings the help bubble.
    auto* action = qobject_cast<QAction*>(sender);
    const bool menuItem = action && !toolbar->actions().contains(action);
    newFaxReset(menuItem ? ResetSender::MenuItem : ResetSender::Other, QString());
}

void AppDelegate::openFaxWindow(const QString& number)
{
    newFaxReset(ResetSender::Number, number);
}

void AppDelegate::newFaxReset(ResetSender kind, const QString& number)
{
    endStatusSheet();

    if (kind == ResetSender::Number) {
        destinationNumber = number;
        O_callNumberTextField->setObjectValue({number});
        receiverNumbers.clear();
    } else if (kind != ResetSender::None) {
        destinationNumber = QLatin1String("");
        O_callNumberTextField->setObjectValue({});
        receiverNumbers.clear();
    }

    m_coverSheet->reset();
    sendFaxMenuItem->setEnabled(true);

    settleWorkingDocument(); // their files go now, not after
    VLFaxFileManager::deleteAllTempFiles();
    workingDocumentChanged();
    clearShownDocument();
    documentPath = QUrl();
    m_coverSheet->setHasCoverSheet(false);
    statusLabel->clear(); // the last send's outcome
    window->setWindowTitle(UserNotices::mainWindowTitle(QString()));

    window->show();
    window->raise();
    window->activateWindow();
    hideToolbarProgess();

    if (destinationNumber.isEmpty())
        O_callNumberTextField->setFocus(Qt::OtherFocusReason);

    if (kind == ResetSender::MenuItem || kind == ResetSender::Number)
        showNewFaxHelpBubble();

    validateUserInterfaceItems();
    loadBalance();
}

void AppDelegate::endStatusSheet()
{
    // The status window is a sheet of the main window only while it is a window of its own.
    if (!statusWindow || statusWindow == window || !statusWindow->isVisible())
        return;
    if (auto* dialog = qobject_cast<QDialog*>(statusWindow))
        dialog->done(0);
    statusWindow->hide();
}

void AppDelegate::showNewFaxHelpBubble()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("newFaxHelpView"));
    auto* layout = new QVBoxLayout(content);
    auto* label = new QLabel(AppStrings::localized("help_newfax"), content);
    label->setObjectName(QStringLiteral("textLabel"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Reachable from the keyboard, so a screen reader can read it again.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(label);
    // As tall as its text at the bubble's width, however large the desktop's font.
    content->setFixedSize(300, layout->totalHeightForWidth(300));

    // The point: 100 to the right of the thumbnails' left edge, and as far above the bottom of
    // the window's content as the thumbnails are high plus 15.
    QWidget* central = window->centralWidget();
    const QPoint thumbnails = collectionView->mapTo(window, QPoint(0, 0));
    const int contentBottom =
        central ? central->mapTo(window, QPoint(0, central->height())).y() : window->height();
    const QPointF point(thumbnails.x() + 100, contentBottom - (collectionView->height() + 15));

    presentPopup(new PopupBubble(content, point, window, 11, 5.0));
}

bool AppDelegate::applicationOpenFile(const QString& filename)
{
    processFaxFileForPath(filename, true);
    return true;
}

void AppDelegate::processFaxFileForPath(const QString& path, bool clearNumber)
{
    m_pageList->finishPageMove(); // its files are replaced now, not after
    clearShownDocument();
    m_coverSheet->setHasCoverSheet(false);
    validateUserInterfaceItems();

    if (clearNumber)
        newFaxReset(ResetSender::Other, QString());

    // Read and written on a worker; the window answers meanwhile. A later document overtakes
    // this one.
    // The answer comes later: what kind of intake this was travels with it.
    m_documentIntake->start(path, QVariantList{clearNumber, m_commandLineIntake});

    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::documentTakenIn(const DocumentIntake::Result& result)
{
    const QVariantList tag = result.tag.toList();
    const bool clearNumber = tag.value(0).toBool();
    const bool commandLineIntake = tag.value(1).toBool();
    if (result.read) {
        // The sheet of an earlier document that could not be read no longer applies.
        if (m_pluginErrorSheet)
            m_pluginErrorSheet->close();
        workingDocumentChanged();
        documentPath = VLFaxFileManager::fileURLForOriginale();
        window->setWindowTitle(UserNotices::mainWindowTitle(
            QFileInfo(NativeFileName::display(result.path)).fileName()));
        processSFFForData(QByteArray());
    } else {
        systemLog(
            QStringLiteral("Cannot read the document %1: %2").arg(result.path, result.reason));
        if (clearNumber) {
            if (m_pluginErrorSheet)
                m_pluginErrorSheet->close();
            auto* sheet = new QMessageBox(window);
            sheet->setObjectName(QStringLiteral("pluginErrorSheet"));
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            sheet->setIcon(QMessageBox::Warning);
            sheet->setText(AppStrings::localized("plugin_error_header"));
            sheet->setTextFormat(Qt::PlainText);
            if (commandLineIntake) {
                sheet->setInformativeText(
                    AppStrings::localized("document_unreadable_body")
                        .arg(NativeFileName::display(result.path), result.reason));
                sheet->setDefaultButton(
                    sheet->addButton(AppStrings::localized("ok"), QMessageBox::AcceptRole));
            } else {
                sheet->setInformativeText(AppStrings::localized("plugin_error_body"));
                QPushButton* refresh =
                    sheet->addButton(AppStrings::localized("refresh"), QMessageBox::AcceptRole);
                sheet->addButton(AppStrings::localized("cancel"), QMessageBox::RejectRole);
                sheet->setDefaultButton(refresh);
                connect(sheet, &QMessageBox::buttonClicked, this,
                        [this, refresh](QAbstractButton* b) {
                            pluginErrorAlertDidEnd(b == refresh ? 1 : 0);
                        });
            }
            m_pluginErrorSheet = sheet;
            sheet->open();
        }
    }
    // A sheet stays in front of its window, also where no window manager keeps it there.
    if (m_pluginErrorSheet) {
        m_pluginErrorSheet->raise();
        m_pluginErrorSheet->activateWindow();
    }
    showWriteFailure(result.failure);
}

void AppDelegate::settleWorkingDocument()
{
    m_pageList->finishPageMove();
    if (m_documentIntake)
        m_documentIntake->finish();
}

void AppDelegate::pluginErrorAlertDidEnd(int returnCode)
{
    if (returnCode == 1)
        openVelcaroPluginURL();
}

void AppDelegate::openVelcaroPluginURL()
{
    const QString package =
        QDir(ResourceFolder::path()).filePath(QLatin1String(kPluginPackageName));
    if (!UserNotices::openOrSay(QUrl::fromLocalFile(package), window))
        systemLog(QStringLiteral("Cannot open %1").arg(package));
}

void AppDelegate::newFaxForFile(const QString& path, const QString& number)
{
    // Paths from other programs must name a file outright; a relative one would be read from
    // wherever this program happens to run.
    const QString absolute = QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
    if (absolute.isEmpty() && !path.isEmpty())
        systemLog(QStringLiteral("Not an absolute path: %1").arg(path));
    processFaxFileForPath(absolute, true);
    if (!number.isEmpty()) {
        destinationNumber = number;
        O_callNumberTextField->setObjectValue({number});
        sendBtn->setFocus(Qt::OtherFocusReason);
    }
}

void AppDelegate::newFaxToNumber(const QString& number)
{
    if (!number.isEmpty())
        openFaxWindow(number);
}

void AppDelegate::setOpenPanelChooser(OpenPanelChooser chooser)
{
    m_openPanelChooser = std::move(chooser);
}

void AppDelegate::addPage(QObject* sender)
{
    Q_UNUSED(sender)
    if (!window->isVisible())
        newFaxReset(ResetSender::Other, QString());

    QString chosen;
    if (m_openPanelChooser) {
        chosen = m_openPanelChooser(window);
    } else {
        QFileDialog panel(window);
        panel.setFileMode(QFileDialog::ExistingFile);
        panel.setOption(QFileDialog::ReadOnly); // no new folders
        panel.setNameFilter(QStringLiteral("PDF (*.pdf *.PDF)"));
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty())
            chosen = panel.selectedFiles().constFirst();
    }
    if (chosen.isEmpty())
        return;

    settleWorkingDocument(); // the pages are added to the document as it is now
    if (documentPath.isEmpty()) {
        if (destinationNumber.isEmpty())
            O_callNumberTextField->setFocus(Qt::OtherFocusReason);
        processFaxFileForPath(chosen, false);
        return;
    }
    QString reason;
    const std::optional<QByteArray> bytes = readDocumentFile(chosen, &reason);
    if (!bytes) {
        systemLog(QStringLiteral("Cannot read the document %1: %2").arg(chosen, reason));
        return;
    }
    ensureWorkingFolder();
    VLFaxFileManager::WriteFailure failure = VLFaxFileManager::WriteFailure::None;
    VLFaxFileManager::writeFaxAppendFileForData(*bytes, &failure);
    if (failure == VLFaxFileManager::WriteFailure::None) {
        failure = VLPDFGenerator::combinePDFURLs(
            {VLFaxFileManager::fileURLForOriginale(), VLFaxFileManager::fileURLForFaxAppend()},
            VLFaxFileManager::fileURLForOriginale(), false);
    }
    workingDocumentChanged();
    processSFFForData(QByteArray());
    showWriteFailure(failure);
}

void AppDelegate::changeDocumentType(QObject* sender)
{
    Q_UNUSED(sender)
    const qint64 oldType = _documentType;
    _documentType = documentTypeControl->checkedId() == 1 ? 1 : 0;
    documentTypeTextItem->setChecked(_documentType == 0);
    documentTypeMixedItem->setChecked(_documentType == 1);
    if (_documentType == 0)
        showThresholdPopover(documentTypeControl);
    if (pdfView->document() && _documentType != oldType)
        processSFFForData(_originalPDFDocument);
}

void AppDelegate::showThresholdPopover(QObject* sender)
{
    Q_UNUSED(sender)
    QWidget* anchor = toolbar->widgetForAction(documentTypeToolbarItem);
    if (!anchor || !anchor->isVisible())
        anchor = toolbar;
    thresholdControl->blockSignals(true);
    thresholdControl->setValue(int(_documentTypeThreshold));
    thresholdControl->blockSignals(false);
    thresholdPopover->adjustSize();
    // Below the control (its minimum-y edge), centred on it.
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    thresholdPopover->move(below.x() - thresholdPopover->width() / 2, below.y());
    thresholdPopover->show();
    thresholdControl->setFocus(Qt::PopupFocusReason);
}

void AppDelegate::changeThreshold(QObject* sender)
{
    auto* control = qobject_cast<QAbstractSlider*>(sender);
    _documentTypeThreshold = control ? control->value() : thresholdControl->value();
    processSFFForData(_originalPDFDocument);
}

bool AppDelegate::isRenderingPreview() const
{
    return m_previewRunning || m_previewPending ||
           (m_documentIntake && m_documentIntake->isRunning());
}

void AppDelegate::setPreviewPageHook(std::function<void(int pageIndex)> hook)
{
    QMutexLocker lock(&s_previewPageHookMutex);
    s_previewPageHook = std::move(hook);
}

// The pages of one rendering done so far, shared by its render workers and the main thread.
struct AppDelegate::GrowingPreview
{
    FaxPreviewPages pages;
    QMutex mutex;
    AppDelegate* receiver = nullptr; // none once it is gone
    bool delivering = false;         // a call to show the pages is queued and not yet taken up
    int shownCount = 0;              // main thread only
    QElapsedTimer sinceShown;        // main thread only
};

void AppDelegate::forgetGrowingPreview()
{
    if (!m_growingPreview)
        return;
    QMutexLocker lock(&m_growingPreview->mutex);
    m_growingPreview->receiver = nullptr;
}

void AppDelegate::processSFFForData(const QByteArray& data)
{
    // A copy first: `data` may be the very document kept.
    const QByteArray copy = data;
    _originalPDFDocument = copy;

    endStatusSheet();
    if (!isAppConfigured())
        return;
    sffProgressIndicator->setVisible(true);
    if (m_previewRunning) {
        m_previewPending = true; // rendered after the running one, with the values then
        return;
    }
    startPreviewRendering();
}

void AppDelegate::startPreviewRendering()
{
    m_previewRunning = true;
    m_previewPending = false;
    sffProgressIndicator->setVisible(true);
    const quint64 generation = m_documentGeneration;
    // Taken before the worker reads the file: a change after this makes the result stale.
    const quint64 input = m_workingGeneration;
    const QString header = VLFaxHelper::pageHeader();
    const qint64 type = _documentType;
    const qint64 level = _documentTypeThreshold;

    // A new document shows its pages as they are done, in order. A document already shown
    // stays as it is until its new rendering is complete, rather than shrinking and growing.
    forgetGrowingPreview();
    m_growingPreview.reset();
    VLPDFGenerator::PageHandOver pageDone;
    if (!m_shownDocument) {
        auto growing = std::make_shared<GrowingPreview>();
        growing->receiver = this;
        m_growingPreview = growing;
        pageDone = [growing, generation, input](int index, const QImage& page) {
            callPreviewPageHook(index);
            if (!growing->pages.addPage(index, page))
                return;
            // One call at a time: it takes up every page that has arrived until it runs.
            QMutexLocker lock(&growing->mutex);
            if (!growing->receiver || growing->delivering)
                return;
            growing->delivering = true;
            AppDelegate* receiver = growing->receiver;
            QMetaObject::invokeMethod(
                receiver,
                [receiver, growing, generation, input] {
                    receiver->showGrowingPreview(*growing, generation, input);
                },
                Qt::QueuedConnection);
        };
    }

    auto* watcher = new QFutureWatcher<PreviewRendering>(this);
    connect(watcher, &QFutureWatcher<PreviewRendering>::finished, this,
            [this, watcher, generation, input] {
                const PreviewRendering result = watcher->result();
                watcher->deleteLater();
                m_previewRunning = false;
                forgetGrowingPreview();
                m_growingPreview.reset();
                // A document taken away meanwhile (reset, new intake) is not brought back. A
                // rendering of pages that changed meanwhile (a move, say) is never shown: it
                // is done again from the working document as it is now.
                if (generation == m_documentGeneration) {
                    if (input == m_workingGeneration) {
                        m_shownWorkingGeneration = input;
                        showPreview(result.rendering, result.blankPages, result.blankReasons);
                    } else {
                        m_previewPending = true;
                    }
                }
                if (m_previewPending)
                    startPreviewRendering();
                else
                    sffProgressIndicator->setVisible(false);
            });
    watcher->setFuture(QtConcurrent::run([header, type, level, pageDone] {
        QFile original(VLFaxFileManager::filePathForOriginale());
        const QByteArray bytes =
            original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
        return renderPreview(bytes, header, type, level, pageDone);
    }));
}

void AppDelegate::showGrowingPreview(GrowingPreview& growing, quint64 generation, quint64 input)
{
    // Pages of a rendering that was overtaken (another document, changed pages) are not shown.
    if (m_growingPreview.get() != &growing || generation != m_documentGeneration ||
        input != m_workingGeneration)
        return;
    // Each new document makes the page view draw again: given too often, it never gets to
    // draw at all. Pages arriving meanwhile wait, and come in one go.
    constexpr qint64 kGrowingInterval = 400; // ms
    if (growing.sinceShown.isValid() && growing.sinceShown.elapsed() < kGrowingInterval) {
        QTimer::singleShot(kGrowingInterval - growing.sinceShown.elapsed(), this,
                           [this, kept = m_growingPreview, generation, input] {
                               showGrowingPreview(*kept, generation, input);
                           });
        return;
    }
    {
        QMutexLocker lock(&growing.mutex);
        growing.delivering = false;
    }
    int count = 0;
    const QByteArray pages = growing.pages.document(&count);
    if (count <= growing.shownCount)
        return;
    growing.shownCount = count;
    growing.sinceShown.start();
    showPreview(pages, {}, {}, false);
}

void AppDelegate::showPreview(const QByteArray& rendering, const QList<int>& blankPages,
                              const QList<VLPDFGenerator::BlankReason>& blankReasons, bool complete)
{
    // A new rendering of the document already shown keeps the page in view; a new document
    // starts at its first page.
    const bool sameDocument = m_shownDocument != nullptr;
    QPdfPageNavigator* navigator = pdfView->pageNavigator();
    const int page = navigator->currentPage();
    const QPointF location = navigator->currentLocation();
    const int scrolled = pdfView->verticalScrollBar()->value();

    // After pages of a rendering under way, the pages shown stay and more follow.
    const bool extendsShown = sameDocument && m_previewPartial;
    m_previewPartial = !complete;
    auto* document = new QPdfDocument(this);
    // The thumbnails are made from these very bytes.
    TWPDFCollectionView::setDocumentData(document, rendering);
    if (extendsShown)
        TWPDFCollectionView::setExtendsShownDocument(document);
    if (!rendering.isEmpty()) {
        auto* buffer = new QBuffer(document);
        buffer->setData(rendering);
        buffer->open(QIODevice::ReadOnly);
        document->load(buffer);
    }
    // Read now, while no view draws from the document yet.
    if (document->status() == QPdfDocument::Status::Ready) {
        QList<QSizeF> sizes;
        for (int i = 0; i < document->pageCount(); ++i)
            sizes.append(document->pagePointSize(i));
        TWPDFCollectionView::setPageSizes(document, sizes);
    }
    setShownDocument(document, rendering);

    const int pages = document->status() == QPdfDocument::Status::Ready ? document->pageCount() : 0;
    if (pages > 0) {
        statusPagesLabel->setText(QStringLiteral("%1 %2").arg(pages).arg(
            AppStrings::localized(pages < 2 ? "page" : "pages")));
        pdfView->setNotice(blankPagesNotice(blankPages, blankReasons));
    } else {
        // No count of nothing: the page view says why there are no pages once it knows.
        statusPagesLabel->clear();
        pdfView->setNotice(complete && documentPath.isLocalFile()
                               ? UserNotices::noPagesNotice(documentPath.toLocalFile())
                               : QString());
    }

    if (sameDocument && page > 0 && pages > 0) {
        navigator->jump(std::min(page, pages - 1), location, navigator->currentZoom());
        if (page < pages)
            pdfView->verticalScrollBar()->setValue(scrolled);
    } else {
        pdfView->verticalScrollBar()->setValue(pdfView->verticalScrollBar()->minimum());
    }
    // Pages arriving one after another do not take the focus again each time.
    if (!complete && sameDocument)
        return;
    if (destinationNumber.isEmpty())
        O_callNumberTextField->setFocus(Qt::OtherFocusReason);
    else
        sendBtn->setFocus(Qt::OtherFocusReason);
}

void AppDelegate::setShownDocument(QPdfDocument* document, const QByteArray& rendering)
{
    QPdfDocument* old = m_shownDocument;
    m_shownDocument = document;
    m_shownRendering = rendering;
    pdfView->setDocument(document);
    delete old;
    validateUserInterfaceItems();
}

void AppDelegate::workingDocumentChanged()
{
    ++m_workingGeneration;
}

void AppDelegate::clearShownDocument()
{
    ++m_documentGeneration;
    m_previewPartial = false;
    pdfView->setNotice(QString());
    statusPagesLabel->clear(); // until the next document's pages are counted
    setShownDocument(nullptr, QByteArray());
}

void AppDelegate::handleCommandLine(const QStringList& arguments, const QString& workingDirectory)
{
    // A relative path is taken from the folder the command line names; without one named
    // outright it would be read from wherever this program happens to run, and is refused.
    const bool haveBase = QDir::isAbsolutePath(workingDirectory);
    const QDir base(workingDirectory);
    const auto documentPathOf = [&base, haveBase](const QString& argument) {
        const QUrl url(argument);
        const QString path = url.isLocalFile() && argument.startsWith(QLatin1String("file:"))
                                 ? url.toLocalFile()
                                 : argument;
        if (path.isEmpty())
            return QString();
        if (!haveBase && !QDir::isAbsolutePath(path)) {
            systemLog(QStringLiteral("Not an absolute path: %1").arg(path));
            return QString();
        }
        return QDir::cleanPath(base.absoluteFilePath(path));
    };

    const QScopedValueRollback commandLineIntake(m_commandLineIntake, true);
    QString faxFile;
    QString faxNumber;
    bool faxAsked = false;
    bool pathsOnly = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (pathsOnly || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            applicationOpenFile(documentPathOf(argument));
        } else if (argument == QLatin1String("--")) {
            pathsOnly = true;
        } else if (argument == QLatin1String("--dial") && hasValue) {
            OBFaxCommand(QStringLiteral("dial"), QStringLiteral("dial"), arguments.at(++i))
                .performDefaultImplementation();
        } else if (argument == QLatin1String("--fax") && hasValue) {
            faxAsked = true;
            faxFile = documentPathOf(arguments.at(++i));
        } else if (argument == QLatin1String("--number") && hasValue) {
            faxNumber = arguments.at(++i);
        } else {
            systemLog(
                QStringLiteral("Command line: unknown or incomplete option %1").arg(argument));
        }
    }
    if (faxAsked) {
        QVariantMap commandArguments;
        if (!faxNumber.isEmpty())
            commandArguments.insert(QStringLiteral("numb"), faxNumber);
        OBFaxCommand(QStringLiteral("faxd"), QStringLiteral("faxd"), faxFile, commandArguments)
            .performDefaultImplementation();
    } else if (!faxNumber.isEmpty()) {
        systemLog(QStringLiteral("Command line: --number is given with --fax only"));
    }
}
