#pragma once

#include "app/workflow/DocumentIntake.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>

class DragDropPDFView;
class QAction;
class QButtonGroup;
class QLabel;
class QMessageBox;
class QPdfDocument;
class QProgressBar;
class QSlider;
class QToolBar;
class QWidget;
class WorkingDocument;

// The working document and its fax-look preview: where the document is, the rendering type and
// threshold level it is rendered with (and their controls), the documents taken in
// (DocumentIntake, on the working document's worker), and the renderings shown in the main page
// view, one after another, a new document's pages as they are done. Knows the widgets it was given
// and no others; what the window around it is to do it says in its signals.
class Preview : public QObject
{
    Q_OBJECT

public:
    // The main window's parts it works with.
    struct Widgets
    {
        QWidget* window = nullptr; // its sheets, controls and title
        DragDropPDFView* pageView = nullptr;
        QProgressBar* renderingIndicator = nullptr;
        QLabel* pageCountLabel = nullptr;
        QToolBar* toolbar = nullptr;
        QAction* documentTypeItem = nullptr; // the toolbar item the document-type control replaces
        QAction* textItem = nullptr;         // the menu's document types: text
        QAction* mixedItem = nullptr;        // and mixed
    };

    // What a document that cannot be read brings.
    enum class IfUnreadable
    {
        Nothing,     // a log line only
        OfferPlugIn, // a sheet offering the print plug-in's package
        SayWhy,      // a sheet saying why (the user named the file)
    };

    // `mayRender`: whether a preview is rendered at all (the account is set up).
    Preview(const Widgets& widgets, std::function<bool()> mayRender, QObject* parent = nullptr);
    ~Preview() override;

    // The owner of the working files, whose every change this preview follows.
    [[nodiscard]] WorkingDocument* workingDocument() const { return m_document; }

    // The working document's location; none before a document is taken in and after a reset.
    [[nodiscard]] QUrl documentPath() const { return m_documentPath; }
    void setDocumentPath(const QUrl& path) { m_documentPath = path; }
    // The rendering type (0 text, 1 mixed) and threshold level (0-4) of the next rendering and
    // the next send.
    [[nodiscard]] qint64 documentType() const { return m_documentType; }
    void setDocumentType(qint64 type) { m_documentType = type; }
    [[nodiscard]] qint64 documentTypeThreshold() const { return m_documentTypeThreshold; }
    void setDocumentTypeThreshold(qint64 level) { m_documentTypeThreshold = level; }
    // The document last handed to render(); a change of type or level renders with it again.
    [[nodiscard]] const QByteArray& originalDocument() const { return m_originalDocument; }
    void setOriginalDocument(const QByteArray& document) { m_originalDocument = document; }
    // The bytes of the rendering shown, and its page count (0 without one).
    [[nodiscard]] const QByteArray& shownRendering() const { return m_shownRendering; }
    [[nodiscard]] int shownPageCount() const;

    // The document-type control (segments 0 text, 1 mixed) in its toolbar item, and the
    // threshold control (levels 0-4) in its popover.
    [[nodiscard]] QButtonGroup* documentTypeControl() const { return m_documentTypeControl; }
    [[nodiscard]] QAction* documentTypeToolbarItem() const { return m_documentTypeToolbarItem; }
    [[nodiscard]] QSlider* thresholdControl() const { return m_thresholdControl; }
    [[nodiscard]] QWidget* thresholdPopover() const { return m_thresholdPopover; }
    // The type becomes the control's segment; the text type shows the popover; a changed type
    // renders again while a document is shown.
    void changeDocumentType();
    // Shows the popover below the document-type control, centred on it.
    void showThresholdPopover();
    // The level becomes `sender`'s value (the threshold control's without a slider), and the
    // preview is rendered again, document or none.
    void changeThreshold(QObject* sender);

    // Renders the preview of the working document on disk, off the main thread; `data` is kept
    // as the original document. A request while a rendering runs is rendered after it, with the
    // values of then.
    void render(const QByteArray& data);
    // True while a preview rendering runs or waits, a document is being taken in, or a change
    // of the working document is being written.
    [[nodiscard]] bool isRendering() const;
    // Called on the render worker with each page's index just before the preview takes the
    // page up; lets tests hold a page back. An empty function removes it.
    static void setPageHook(std::function<void(int pageIndex)> hook);

    // The working document's pages changed (taken in, added to, deleted from, cover put in or
    // out, reset): the shown pages no longer stand for them until the next rendering is shown.
    void workingDocumentChanged();
    // Whether the shown pages stand for the working document as it is now.
    [[nodiscard]] bool shownPagesCurrent() const;
    // The shown pages were changed as the working document was: they stand for it again.
    void markShownPagesCurrent();
    // Empties the page view; a rendering under way is not shown.
    void clearShownDocument();
    // A new fax's part of it: the working files removed, the page view empty, no document.
    void reset();

    // Takes the file at `path` in as the working document on a worker; a later one overtakes
    // it. Its preview is rendered once it is written.
    void takeIn(const QString& path, IfUnreadable ifUnreadable);
    // Waits for a document being taken in and takes it up.
    void finishIntake();
    // Appends the pages of the PDF file at `path` to the working document, on its worker; a
    // file that cannot be read changes nothing. The pages are rendered once they are written.
    void appendDocument(const QString& path);

Q_SIGNALS:
    // A rendering is asked for (also when none follows).
    void renderingRequested();
    // The page view shows another document, or none.
    void shownDocumentChanged();
    // A whole rendering, or the first pages of a new document, is shown: the user goes on.
    void previewShown();
    // A working file could not be written.
    void writeFailed(VLFaxFileManager::WriteFailure failure);
    // The sheet offering the plug-in's package ended: 1 with its first button, else 0.
    void plugInSheetEnded(int returnCode);

private:
    void createDocumentTypeControls(const Widgets& widgets);
    void documentTakenIn(const DocumentIntake::Result& result);
    void startRendering();
    // `complete`: the whole rendering; otherwise the pages done so far of a new document.
    void showPreview(const QByteArray& rendering, const QList<int>& blankPages,
                     const QList<VLPDFGenerator::BlankReason>& blankReasons, bool complete = true);
    struct GrowingPreview;
    void showGrowingPreview(GrowingPreview& growing, quint64 generation, quint64 input);
    // The rendering under way no longer hands its pages to this object.
    void forgetGrowingPreview();
    void setShownDocument(QPdfDocument* document, const QByteArray& rendering);
    void tellWriteFailure(VLFaxFileManager::WriteFailure failure);

    QWidget* m_window = nullptr;
    DragDropPDFView* m_pageView = nullptr;
    QProgressBar* m_renderingIndicator = nullptr;
    QLabel* m_pageCountLabel = nullptr;
    QToolBar* m_toolbar = nullptr;
    QAction* m_textItem = nullptr;
    QAction* m_mixedItem = nullptr;
    QButtonGroup* m_documentTypeControl = nullptr;
    QAction* m_documentTypeToolbarItem = nullptr;
    QSlider* m_thresholdControl = nullptr;
    QWidget* m_thresholdPopover = nullptr;
    std::function<bool()> m_mayRender;

    QUrl m_documentPath;
    qint64 m_documentType = 0;
    qint64 m_documentTypeThreshold = 2;
    QByteArray m_originalDocument;

    bool m_previewRunning = false;
    bool m_previewPending = false;
    quint64 m_documentGeneration = 0; // changes whenever the shown document is taken away
    quint64 m_workingGeneration = 0;  // changes with every change of the working document's pages
    quint64 m_shownWorkingGeneration = 0; // the working generation the shown pages stand for
    bool m_previewPartial = false;        // the shown pages are the first of a rendering under way
    std::shared_ptr<GrowingPreview> m_growingPreview; // of the rendering under way, if any
    QPdfDocument* m_shownDocument = nullptr;
    QByteArray m_shownRendering;                // the bytes m_shownDocument reads
    DocumentIntake* m_documentIntake = nullptr; // a child object
    WorkingDocument* m_document = nullptr;      // a child object, gone after m_documentIntake
    // Builds the document of a growing preview's pages, one at a time, on a thread of its own:
    // the global pool may be all taken by the rendering whose pages they are.
    QThreadPool m_growingBuilder;
    QPointer<QMessageBox> m_plugInSheet;
};
