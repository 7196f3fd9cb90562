#include "app/roles/Preview.h"

#include "ui_ThresholdPopover.h"

#include "app/base/AppStrings.h"
#include "app/models/WorkingDocument.h"
#include "app/roles/PrintDeliveries.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/InterfaceTexts.h"
#include "app/views/TWPDFCollectionView.h"
#include "app/windows/UserNotices.h"
#include "core/render/FaxPreviewPages.h"
#include "core/render/VLFaxHelper.h"
#include "platform/NativeFileName.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"

#include <poppler-qt6.h> // the renderer answers a document, which is dropped here

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QtConcurrent>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Larger files are refused rather than read: no fax document comes near this, and reading it
// whole would hold the window up.
constexpr qint64 kMaxDocumentBytes = qint64(128) * 1024 * 1024;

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

Preview::Preview(const Widgets& widgets, std::function<bool()> mayRender, QObject* parent)
    : QObject(parent), m_window(widgets.window), m_pageView(widgets.pageView),
      m_renderingIndicator(widgets.renderingIndicator), m_pageCountLabel(widgets.pageCountLabel),
      m_toolbar(widgets.toolbar), m_textItem(widgets.textItem), m_mixedItem(widgets.mixedItem),
      m_mayRender(std::move(mayRender))
{
    m_growingBuilder.setMaxThreadCount(1);
    createDocumentTypeControls(widgets);
    // The intake's jobs run on the working document's worker, which must outlive them: it
    // becomes a child after the intake, and goes after it.
    m_document = new WorkingDocument;
    m_documentIntake = new DocumentIntake(kMaxDocumentBytes, m_document->worker(), this);
    m_document->setParent(this);
    connect(m_documentIntake, &DocumentIntake::finished, this, &Preview::documentTakenIn);
    // A rendering begun before a change was written is not shown as the changed document.
    connect(m_document, &WorkingDocument::changed, this, &Preview::workingDocumentChanged);
}

Preview::~Preview()
{
    forgetGrowingPreview();
}

void Preview::createDocumentTypeControls(const Widgets& widgets)
{
    auto* segments = new QWidget(m_window);
    segments->setObjectName(QStringLiteral("documentTypeSegments"));
    segments->setAccessibleName(widgets.documentTypeItem->text());
    auto* layout = new QHBoxLayout(segments);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    m_documentTypeControl = new QButtonGroup(segments);
    m_documentTypeControl->setObjectName(QStringLiteral("documentTypeControl"));
    m_documentTypeControl->setExclusive(true);
    const QList<QAction*> menuItems{m_textItem, m_mixedItem};
    for (int segment = 0; segment < 2; ++segment) {
        auto* button = new QToolButton(segments);
        button->setCheckable(true);
        button->setAutoRaise(false);
        QString label = menuItems[segment]->text();
        label.remove(QLatin1Char('&'));
        label = label.section(QLatin1Char(' '), -1);
        button->setText(label);
        button->setAccessibleName(label);
        button->setChecked(segment == m_documentType);
        m_documentTypeControl->addButton(button, segment);
        layout->addWidget(button);
    }
    auto* item = new QWidgetAction(m_window);
    item->setObjectName(QStringLiteral("toolbarItemDocumentType"));
    item->setText(widgets.documentTypeItem->text());
    item->setDefaultWidget(segments);
    m_toolbar->insertAction(widgets.documentTypeItem, item);
    m_toolbar->removeAction(widgets.documentTypeItem);
    m_documentTypeToolbarItem = item;

    auto* menuGroup = new QActionGroup(m_window);
    menuGroup->addAction(m_textItem);
    menuGroup->addAction(m_mixedItem);
    connect(m_documentTypeControl, &QButtonGroup::idClicked, this,
            [this] { changeDocumentType(); });
    for (int segment = 0; segment < 2; ++segment) {
        connect(menuItems[segment], &QAction::triggered, this, [this, segment] {
            m_documentTypeControl->button(segment)->setChecked(true);
            changeDocumentType();
        });
    }

    auto* popover = new QFrame(m_window, Qt::Popup);
    Ui::ThresholdPopover form;
    form.setupUi(popover);
    InterfaceTexts::apply(popover, QStringLiteral("ThresholdPopover"));
    m_thresholdPopover = popover;
    m_thresholdControl = form.thresholdControl;
    m_thresholdControl->setValue(int(m_documentTypeThreshold));
    connect(m_thresholdControl, &QSlider::valueChanged, this,
            [this] { changeThreshold(m_thresholdControl); });
}

void Preview::changeDocumentType()
{
    const qint64 oldType = m_documentType;
    m_documentType = m_documentTypeControl->checkedId() == 1 ? 1 : 0;
    m_textItem->setChecked(m_documentType == 0);
    m_mixedItem->setChecked(m_documentType == 1);
    if (m_documentType == 0)
        showThresholdPopover();
    if (m_pageView->document() && m_documentType != oldType)
        render(m_originalDocument);
}

void Preview::showThresholdPopover()
{
    QWidget* anchor = m_toolbar->widgetForAction(m_documentTypeToolbarItem);
    if (!anchor || !anchor->isVisible())
        anchor = m_toolbar;
    m_thresholdControl->blockSignals(true);
    m_thresholdControl->setValue(int(m_documentTypeThreshold));
    m_thresholdControl->blockSignals(false);
    m_thresholdPopover->adjustSize();
    // Below the control (its minimum-y edge), centred on it.
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    m_thresholdPopover->move(below.x() - m_thresholdPopover->width() / 2, below.y());
    m_thresholdPopover->show();
    m_thresholdControl->setFocus(Qt::PopupFocusReason);
}

void Preview::changeThreshold(QObject* sender)
{
    auto* control = qobject_cast<QAbstractSlider*>(sender);
    m_documentTypeThreshold = control ? control->value() : m_thresholdControl->value();
    render(m_originalDocument);
}

void Preview::takeIn(const QString& path, IfUnreadable ifUnreadable)
{
    // The answer comes later: what a file that cannot be read brings travels with it.
    m_documentIntake->start(path, int(ifUnreadable));
}

void Preview::finishIntake()
{
    m_documentIntake->finish();
}

void Preview::documentTakenIn(const DocumentIntake::Result& result)
{
    const auto ifUnreadable = static_cast<IfUnreadable>(result.tag.toInt());
    if (result.read) {
        // The sheet of an earlier document that could not be read no longer applies.
        if (m_plugInSheet)
            m_plugInSheet->close();
        workingDocumentChanged();
        m_documentPath = VLFaxFileManager::fileURLForOriginale();
        // A printed job is shown by its title (its document's name), where it has one.
        const QString jobTitle = PrintDeliveries::jobTitle(NativeFileName::display(result.path));
        m_window->setWindowTitle(UserNotices::mainWindowTitle(
            !jobTitle.isEmpty() ? jobTitle
                                : QFileInfo(NativeFileName::display(result.path)).fileName()));
        // A printed job's copy in the runtime folder (RAM) is not needed once it is the
        // working document.
        if (result.failure == VLFaxFileManager::WriteFailure::None)
            PrintDeliveries::taken(result.path);
        render(QByteArray());
    } else {
        systemLog(QStringLiteral("Cannot read the document %1: %2")
                      .arg(logField(result.path), result.reason));
        if (ifUnreadable != IfUnreadable::Nothing) {
            if (m_plugInSheet)
                m_plugInSheet->close();
            auto* sheet = new QMessageBox(m_window);
            sheet->setObjectName(QStringLiteral("pluginErrorSheet"));
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            sheet->setIcon(QMessageBox::Warning);
            sheet->setText(AppStrings::localized("plugin_error_header"));
            sheet->setTextFormat(Qt::PlainText);
            if (ifUnreadable == IfUnreadable::SayWhy) {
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
                            Q_EMIT plugInSheetEnded(b == refresh ? 1 : 0);
                        });
            }
            m_plugInSheet = sheet;
            sheet->open();
        }
    }
    // A sheet stays in front of its window, also where no window manager keeps it there.
    if (m_plugInSheet) {
        m_plugInSheet->raise();
        m_plugInSheet->activateWindow();
    }
    tellWriteFailure(result.failure);
}

void Preview::appendDocument(const QString& path)
{
    m_document->append(path, [this](VLFaxFileManager::WriteFailure failure, bool read) {
        if (read)
            render(QByteArray());
        tellWriteFailure(failure);
    });
}

void Preview::tellWriteFailure(VLFaxFileManager::WriteFailure failure)
{
    if (failure != VLFaxFileManager::WriteFailure::None)
        Q_EMIT writeFailed(failure);
}

bool Preview::isRendering() const
{
    return m_previewRunning || m_previewPending ||
           (m_documentIntake && m_documentIntake->isRunning()) || m_document->isBusy();
}

void Preview::setPageHook(std::function<void(int pageIndex)> hook)
{
    QMutexLocker lock(&s_previewPageHookMutex);
    s_previewPageHook = std::move(hook);
}

// The pages of one rendering done so far, shared by its render workers and the main thread.
struct Preview::GrowingPreview
{
    FaxPreviewPages pages;
    QMutex mutex;
    Preview* receiver = nullptr; // none once it is gone
    bool delivering = false;     // a call to show the pages is queued and not yet taken up
    int shownCount = 0;          // main thread only
    QElapsedTimer sinceShown;    // main thread only
};

void Preview::forgetGrowingPreview()
{
    if (!m_growingPreview)
        return;
    QMutexLocker lock(&m_growingPreview->mutex);
    m_growingPreview->receiver = nullptr;
}

void Preview::render(const QByteArray& data)
{
    // A copy first: `data` may be the very document kept.
    const QByteArray copy = data;
    m_originalDocument = copy;

    Q_EMIT renderingRequested();
    if (m_mayRender && !m_mayRender())
        return;
    m_renderingIndicator->setVisible(true);
    if (m_previewRunning) {
        m_previewPending = true; // rendered after the running one, with the values then
        return;
    }
    startRendering();
}

void Preview::startRendering()
{
    m_previewRunning = true;
    m_previewPending = false;
    m_renderingIndicator->setVisible(true);
    const quint64 generation = m_documentGeneration;
    // Taken before the worker reads the file: a change after this makes the result stale.
    const quint64 input = m_workingGeneration;
    const QString header = VLFaxHelper::pageHeader();
    const qint64 type = m_documentType;
    const qint64 level = m_documentTypeThreshold;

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
            Preview* receiver = growing->receiver;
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
                    startRendering();
                else
                    m_renderingIndicator->setVisible(false);
            });
    watcher->setFuture(QtConcurrent::run([header, type, level, pageDone] {
        QFile original(VLFaxFileManager::filePathForOriginale());
        const QByteArray bytes =
            original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
        return renderPreview(bytes, header, type, level, pageDone);
    }));
}

void Preview::showGrowingPreview(GrowingPreview& growing, quint64 generation, quint64 input)
{
    // Pages of a rendering that was overtaken (another document, changed pages) are not shown.
    if (m_growingPreview.get() != &growing || generation != m_documentGeneration ||
        input != m_workingGeneration)
        return;
    // Each new document makes the page view draw again: given too often, it never gets to
    // draw at all. Pages arriving meanwhile wait, and come in one go.
    constexpr qint64 kGrowingInterval = 400; // ms
    // Read once: a second read can pass the interval and give the timer a negative time,
    // which it drops, and the pages waiting would not be shown until the rendering ends.
    const qint64 sinceShown = growing.sinceShown.isValid() ? growing.sinceShown.elapsed() : -1;
    if (sinceShown >= 0 && sinceShown < kGrowingInterval) {
        QTimer::singleShot(kGrowingInterval - sinceShown, this,
                           [this, kept = m_growingPreview, generation, input] {
                               showGrowingPreview(*kept, generation, input);
                           });
        return;
    }
    {
        QMutexLocker lock(&growing.mutex);
        growing.delivering = false;
    }
    if (growing.pages.pagesInOrder() <= growing.shownCount)
        return;
    growing.sinceShown.start();
    // The document of the pages so far is put together on a worker: at a few hundred pages it
    // is megabytes, and copying it on the main thread held the window up for tens of
    // milliseconds each time more pages came.
    using Pages = std::pair<QByteArray, int>;
    auto* watcher = new QFutureWatcher<Pages>(this);
    connect(watcher, &QFutureWatcher<Pages>::finished, this,
            [this, watcher, kept = m_growingPreview, generation, input] {
                const auto [pages, count] = watcher->result();
                watcher->deleteLater();
                // Overtaken meanwhile: the rendering ended, or another document came. A build
                // that finished after a later, larger one is not shown either.
                if (m_growingPreview != kept || generation != m_documentGeneration ||
                    input != m_workingGeneration || count <= kept->shownCount)
                    return;
                kept->shownCount = count;
                showPreview(pages, {}, {}, false);
            });
    watcher->setFuture(QtConcurrent::run(&m_growingBuilder, [kept = m_growingPreview] {
        int count = 0;
        QByteArray pages = kept->pages.document(&count);
        return Pages{std::move(pages), count};
    }));
}

void Preview::showPreview(const QByteArray& rendering, const QList<int>& blankPages,
                          const QList<VLPDFGenerator::BlankReason>& blankReasons, bool complete)
{
    // A new rendering of the document already shown keeps the page in view; a new document
    // starts at its first page.
    const bool sameDocument = m_shownDocument != nullptr;
    QPdfPageNavigator* navigator = m_pageView->pageNavigator();
    const int page = navigator->currentPage();
    const QPointF location = navigator->currentLocation();
    const int scrolled = m_pageView->verticalScrollBar()->value();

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
        m_pageCountLabel->setText(QStringLiteral("%1 %2").arg(pages).arg(
            AppStrings::localized(pages < 2 ? "page" : "pages")));
        m_pageView->setNotice(blankPagesNotice(blankPages, blankReasons));
    } else {
        // No count of nothing: the page view says why there are no pages once it knows.
        m_pageCountLabel->clear();
        m_pageView->setNotice(complete && m_documentPath.isLocalFile()
                                  ? UserNotices::noPagesNotice(m_documentPath.toLocalFile())
                                  : QString());
    }

    if (sameDocument && page > 0 && pages > 0) {
        navigator->jump(std::min(page, pages - 1), location, navigator->currentZoom());
        if (page < pages)
            m_pageView->verticalScrollBar()->setValue(scrolled);
    } else {
        m_pageView->verticalScrollBar()->setValue(m_pageView->verticalScrollBar()->minimum());
    }
    // Pages arriving one after another do not take the focus again each time.
    if (!complete && sameDocument)
        return;
    Q_EMIT previewShown();
}

void Preview::setShownDocument(QPdfDocument* document, const QByteArray& rendering)
{
    QPdfDocument* old = m_shownDocument;
    m_shownDocument = document;
    m_shownRendering = rendering;
    m_pageView->setDocument(document);
    delete old;
    Q_EMIT shownDocumentChanged();
}

bool Preview::shownPagesCurrent() const
{
    return !m_previewPartial && m_shownWorkingGeneration == m_workingGeneration &&
           !m_document->isBusy();
}

void Preview::markShownPagesCurrent()
{
    m_shownWorkingGeneration = m_workingGeneration;
}

void Preview::workingDocumentChanged()
{
    ++m_workingGeneration;
}

void Preview::clearShownDocument()
{
    ++m_documentGeneration;
    m_previewPartial = false;
    m_pageView->setNotice(QString());
    m_pageCountLabel->clear(); // until the next document's pages are counted
    setShownDocument(nullptr, QByteArray());
}

int Preview::shownPageCount() const
{
    const QPdfDocument* document = m_pageView->document();
    return document ? document->pageCount() : 0;
}

void Preview::reset()
{
    m_document->removeFiles();
    workingDocumentChanged();
    clearShownDocument();
    m_documentPath = QUrl();
    m_window->setWindowTitle(UserNotices::mainWindowTitle(QString()));
}
