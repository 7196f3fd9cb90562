#pragma once

#include "app/roles/SendWorkflow.h"
#include "app/views/TWPDFCollectionViewDragDelegate.h"
#include "core/files/VLFaxFileManager.h"
#include "core/send/VLFaxConnectionDelegate.h"
#include "core/service/CVRestConnectionDelegate.h"

#include <QAction>
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class MainWindow;
}

class QButtonGroup;
class QCheckBox;
class QSlider;
class QComboBox;
class QTextEdit;
class TWColoredBackgroundView;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QPdfView;
class QTableView;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QToolBar;
class QToolButton;
class QWidget;
class DragDropPDFView;
class PopupBubble;
class Predicate;
class TWPDFCollectionView;
class TokenSearchField;
class CoverSheet;
class PageList;
class Preview;
class RecipientField;
class ReportFileWriter;
class ReportWindowController;
class FaxHistoryModel;
class VLManagedObjectContext;
class VLFaxConnection;
class CVRestConnection;
class Fax;
class CVFaxSessionStateQueue;

// The application's composition root: it owns the main window and the role objects (app/roles:
// preview, page list, send workflow, report files, report window, recipient field, cover
// sheet), wires them together and keeps the entry points the rest of the application calls,
// forwarding each to its role. What needs several roles at once (a new fax, a document taken
// in, a page added) it does itself, passing each role what it needs of the others.
class AppDelegate : public QObject, public CVRestConnectionDelegate, public VLFaxConnectionDelegate
{
    Q_OBJECT

public:
    // The answer of applicationShouldTerminate().
    enum TerminateReply
    {
        TerminateCancel = 0,
        TerminateNow = 1,
    };

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The application's delegate while one runs (tests make their own).
    static AppDelegate* instance();

    // ---------------------------------------------------------------------------------------
    // Start-up and main window (AppDelegate.cpp, AppDelegate_MainWindow.cpp)
    // ---------------------------------------------------------------------------------------

    // First half of start-up: the main window's form is loaded and wired.
    void awakeFromNib();
    // Second half of start-up, in its fixed order.
    void applicationDidFinishLaunching();

    [[nodiscard]] bool isAppConfigured() const;
    // Makes the session state poller (once), which closes transmissions a previous run left
    // open (AppDelegate_SessionPoller.cpp).
    void startSessionStateQueue();
    void setupPhoneTokens();
    void activateSettings();
    void loadBalance();
    // loadBalance() on the next turn of the event loop, once however often it is asked for
    // until then: a burst of new faxes (a command line of many numbers) asks the service once.
    void scheduleLoadBalance();
    void didReceiveBalance(const QVariantMap& balance) override;
    void didFailWithErrorCode(qint64 code) override;
    // A balance load of the main window has answers still to deliver.
    [[nodiscard]] bool isLoadingBalance() const;
    void errorWithMessage(const QString& message);

    void hideToolbarContactSearch();
    void hideToolbarProgess();
    void updateProgressLabel(const QString& text);
    [[nodiscard]] bool isInProgressMode() const;

    // Takes the bubble shown before away, keeps `bubble` in `popup`, makes it key and front and
    // answers its resign-key message. Every bubble is shown through this and taken away
    // through dismissPopup(), so at most one is on screen.
    void presentPopup(PopupBubble* bubble);
    void dismissPopup();

    void windowWillClose(QWidget* window);
    // The user default under which the main window's size and place are kept across starts.
    static constexpr const char* kMainWindowGeometryKey = "mainWindowGeometry";
    // Stores the shown main window's size and place under kMainWindowGeometryKey.
    void rememberMainWindowGeometry();
    void windowDidResignKey(QWidget* window);
    // Sets each action's enabled state from what it depends on; called whenever that changes.
    void validateUserInterfaceItems();

    [[nodiscard]] VLManagedObjectContext* managedObjectContext() const;
    [[nodiscard]] QUrl applicationFilesDirectory() const;
    TerminateReply applicationShouldTerminate();

    void connectPreferencesActions(); // AppDelegate_Preferences.cpp
    // The preferences window's controller, its account set-up end answered here.
    class MWPreferencesController* preferencesController();

    // Shows the main window again (after it was closed) and brings it to the front.
    void showMainWindow();
    // The toolbar labels of the main, report and cover-sheet windows ("showExtendedToolbar").
    void setToolbarTitlesVisible(bool visible);
    [[nodiscard]] bool toolbarTitlesVisible() const;

    // ---------------------------------------------------------------------------------------
    // Document intake and preview (AppDelegate_Intake.cpp)
    // ---------------------------------------------------------------------------------------

    // Opens a new fax: the reset of the working state (sender: a menu item shows the new-fax
    // help bubble).
    void openFaxWindow(QObject* sender = nullptr);
    // Renders the preview of `data` (none: the working document on disk) off the main thread.
    void processSFFForData(const QByteArray& data);
    void connectIntakeActions();
    // A command line handed to the application: its own at the first start, or a later start's,
    // forwarded to the running instance (arguments[0] is the program). Paths are opened as
    // documents: "PATH" or "-- PATH..." (application:openFile:), "--dial NUMBER",
    // "--fax PATH [--number NUMBER]"; relative paths are taken from `workingDirectory`.
    void handleCommandLine(const QStringList& arguments, const QString& workingDirectory);
    // Tells the user, in a sheet on the main window, that a write of the working document
    // failed, and whether the disk is full (AppDelegate_WorkingFiles.cpp). None: nothing.
    void showWriteFailure(VLFaxFileManager::WriteFailure failure);
    // The new-fax reset with a number as its sender: that number, and the help bubble.
    void openFaxWindow(const QString& number);

    // Hand-overs from other programs (AppDelegate_HandOver.cpp): a scripting command, and a
    // later start's command line. Kept until start-up has finished, then carried out in order;
    // of a burst only the last is carried out, and each one passed over is logged.
    void handOverCommand(const QString& code, const QString& directParameter,
                         const QVariantMap& arguments);
    void handOverCommandLine(const QStringList& arguments, const QString& workingDirectory);
    [[nodiscard]] qsizetype pendingHandOverCount() const;

    // application:openFile: — the file taken in with a new-fax reset; always true.
    bool applicationOpenFile(const QString& filename);
    // Takes the file at `path` in as the working document; with `clearNumber` a new-fax reset
    // first and the error sheet when the file cannot be read.
    void processFaxFileForPath(const QString& path, bool clearNumber);
    void newFaxForFile(const QString& path, const QString& number);
    void newFaxToNumber(const QString& number);
    // The end of the error sheet: return code 1 (its first button) opens the plug-in package.
    void pluginErrorAlertDidEnd(int returnCode);
    void openVelcaroPluginURL();
    // True while a preview rendering runs or waits, or a document is being taken in.
    [[nodiscard]] bool isRenderingPreview() const;
    // Called on the render worker with each page's index just before the preview takes the
    // page up; lets tests hold a page back. An empty function removes it.
    static void setPreviewPageHook(std::function<void(int pageIndex)> hook);

    // addPage:'s open panel: returns the chosen file, or an empty text when cancelled. Tests
    // put their own in; an empty function restores the file dialog.
    using OpenPanelChooser = std::function<QString(QWidget* parent)>;
    void setOpenPanelChooser(OpenPanelChooser chooser);

    QWidget* thresholdPopover = nullptr;         // shown when the text type is chosen
    QSlider* thresholdControl = nullptr;         // in thresholdPopover, levels 0-4
    QButtonGroup* documentTypeControl = nullptr; // segments 0 text, 1 mixed

    // The working document's location; none before a document is taken in and after a reset.
    [[nodiscard]] QUrl documentPath() const;
    // The rendering type (0 text, 1 mixed) and threshold level of the next rendering and send.
    [[nodiscard]] qint64 _documentType() const;
    [[nodiscard]] qint64 _documentTypeThreshold() const;
    // The document last handed to processSFFForData().
    [[nodiscard]] QByteArray _originalPDFDocument() const;
    // The working document and its preview.
    [[nodiscard]] Preview* preview() const { return m_preview; }

    // ---------------------------------------------------------------------------------------
    // Send workflow (AppDelegate_Send.cpp)
    // ---------------------------------------------------------------------------------------

    void connectSendActions();

    // Makes, configures and starts a send job for receiverNumbers.
    void sendFaxTask();
    // The display name of the first recipient.
    [[nodiscard]] QString currentReceiverPhoneName() const;
    // Enters progress mode with the sending text.
    void openStatus();
    // Leaves progress mode.
    void closeStatus(QObject* sender = nullptr);
    // One desktop notification (none without a notification server).
    void showNotificationWithTitle(const QString& title, const QString& text);
    // A click on one of the application's notifications: the report window on the newest fax.
    void userNotificationCenterDidActivateNotification();

    void changedProgress(double progress, VLFaxProgressState state, const QString& title,
                         const QString& destinationNumber, const QVariant& errorReason,
                         const QString& errorReasonTitle, Fax* fax) override;
    void sendingAllFaxCompleted(VLFaxConnection* connection) override;

    // The contents of the outcome bubbles, made for each bubble (a bubble owns its content).
    QPointer<QWidget> sendNotificationView;
    QPointer<QWidget> failedNotificationView;

    // Whether a send has recipients left (progress mode stays on until then).
    [[nodiscard]] bool isSending() const;
    // The send workflow: the jobs and the count of their outcomes.
    [[nodiscard]] SendWorkflow* sendWorkflow() const { return m_sendWorkflow; }

Q_SIGNALS:
    // "quitOnSuccess": the application is asked to quit now, one second after the last
    // recipient's success.
    void terminationRequestedAfterSuccess();
    // The application quits now: every question asked was answered with quitting.
    void willTerminate();

public:
    // ---------------------------------------------------------------------------------------
    // Recipient field (AppDelegate_RecipientField.cpp)
    // ---------------------------------------------------------------------------------------

    void connectRecipientFieldActions();

    // The recipient field's role: the field's delegate and the live search.
    [[nodiscard]] RecipientField* recipientField() const { return m_recipientField; }

    // Forwarded to the recipient field (RecipientField), which says what each does.
    [[nodiscard]] Predicate searchPredicateForSearchString(const QString& string) const;
    [[nodiscard]] Predicate subPredicateForPhoneString(const QString& string,
                                                       const QString& operand) const;
    [[nodiscard]] QStringList
    possibleUnifiedLocalizedVariantsOfPhoneString(const QString& string) const;
    [[nodiscard]] QVariant representedObjectForEditingString(const QString& editingString) const;
    [[nodiscard]] QString displayStringForRepresentedObject(const QVariant& token) const;
    [[nodiscard]] bool hasMenuForRepresentedObject(const QVariant& token) const;
    [[nodiscard]] QString problemForRepresentedObject(const QVariant& token) const;
    [[nodiscard]] QStringList invalidRecipients(const QVariantList& tokens) const;
    [[nodiscard]] class QMenu* menuForRepresentedObject(const QVariant& token);
    void tokenAdded(const QVariant& token);
    void phoneBookDidChange(const QString& name, QObject* object);

    // ---------------------------------------------------------------------------------------
    // Page thumbnails (AppDelegate_Thumbnails.cpp)
    // ---------------------------------------------------------------------------------------

    void connectThumbnailActions();
    // The thumbnail view's drag delegate (set at launch): the cover page stays first while
    // the working document starts with the cover page, and a drop writes the new page order to
    // the working files.
    bool collectionViewCanDragItemsAtIndexes(TWPDFCollectionView* view,
                                             const TWPDFIndexSet& indexes,
                                             const QMouseEvent* event);
    Qt::DropAction collectionViewValidateDrop(TWPDFCollectionView* view, const QDropEvent* info,
                                              quint64& proposedIndex,
                                              TWPDFDropOperation& operation);
    // Before a drop is carried out: moves are made only while the shown pages stand for the
    // working document. The move's work (PageMoveJob, on the working document's worker, in turn
    // with its other work) writes "_orgfile.pdf" in the
    // new order and "_processedFaxFile.pdf" from the shown, reordered document; nothing is
    // rendered, and it never waits for a rendering under way (which is then done again).
    bool collectionViewShouldMovePagesAtIndexes(TWPDFCollectionView* view,
                                                const TWPDFIndexSet& indexes, quint64 toIndex);
    // Takes up a move's work on the main thread: a working document that could not be
    // reordered or written refuses the move with a message (nothing moved); written files make
    // the shown
    // pages stand for the working document again, or are rendered when the view could not
    // follow.
    void draggingMovedPDFDocumentPagesAtIndexes(const TWPDFIndexSet& indexes, quint64 toIndex,
                                                const TWPDFPageMoveOutcome& outcome,
                                                bool shownMoved);
    // Whether the shown pages are those of the working document as it is now (no rendering of
    // a changed working document is owed). Pages are moved and deleted only then.
    [[nodiscard]] bool shownPagesMatchWorkingDocument() const;
    // The position of the thumbnail under the last context click (NoIndex: none).
    [[nodiscard]] quint64 rightClickedItemIndex() const;
    // The thumbnails' context-menu item: deletes the clicked page (deletePage() with any other
    // sender deletes the selected pages).
    QAction* contextDeletePageItem = nullptr;

    // ---------------------------------------------------------------------------------------
    // Cover sheet (AppDelegate_CoverSheet.cpp)
    // ---------------------------------------------------------------------------------------

    void connectCoverSheetActions();
    // Puts the cover page in front of the working document (replacing an existing one), or
    // takes it out, then renders the preview again.
    void refreshCoverSheet(bool add, bool existing);
    // Forwarded to the cover-sheet editor (CoverSheet), which says what each does.
    void controlTextDidChange(QObject* control);
    bool control(QObject* sender, QTextEdit* textView, const QString& command);
    void changeCoverSheetScale(QComboBox* popup);
    void setScale(const QSizeF& factors);
    void resetScaling();
    [[nodiscard]] QSizeF scale() const;
    void updateCoverSheetScaling();
    void windowDidResize(QWidget* resized);
    [[nodiscard]] QRectF coverEditorFrame() const;
    // The cover-sheet editor.
    [[nodiscard]] CoverSheet* coverSheet() const { return m_coverSheet; }

    // ---------------------------------------------------------------------------------------
    // Report window and report files (AppDelegate_Reports.cpp)
    // ---------------------------------------------------------------------------------------

    void connectReportActions();

    // Makes the report window on first use (its list fetches the history then).
    void loadReportWindow();
    // A report's HTML from the report builder, handed to the report writer, which draws it
    // and writes it into the fax's report file. Reports wait their turn.
    void renderPDFReport(const QString& html, Fax* fax) override;
    void showSelectedFaxReport();
    // Where a fax's report file is read: in its own report folder when its bookmark resolves
    // (`scopedFolder` is then that folder), else in "Documents" of the application support
    // folder.
    [[nodiscard]] static QString reportFilePathForFax(const Fax* fax,
                                                      QString* scopedFolder = nullptr);
    // The fax an action works on: the clicked row for a menu item, else the selected row.
    [[nodiscard]] Fax* reportFaxForSender(QObject* sender) const;
    // Faxes whose report's writing a previous run did not finish (it ended between the
    // transmission's close and the report file) get their report now, once. Start-up queues it.
    void writeMissingReports();
    // Reports waiting for the writer (the one being drawn excluded).
    [[nodiscard]] int pendingReportCount() const;
    // Whether a report is being drawn or waiting.
    [[nodiscard]] bool isWritingReports() const;
    // The report files' writer.
    [[nodiscard]] ReportFileWriter* reportWriter() const { return m_reportWriter; }

    // The report window: the history list and the report files it shows.
    [[nodiscard]] ReportWindowController* reportWindowController() const { return m_reportWindow; }

public Q_SLOTS:
    // Actions (the sender is the triggering object, may be none).
    void toogleToolbarLabels(QObject* sender = nullptr);
    void showStatusHelp(QObject* sender = nullptr);
    void saveAction(QObject* sender = nullptr);
    void addManualPreferences(QObject* sender = nullptr);
    // The preferences window closed after a first account set-up: a new fax, unless a
    // document was handed over meanwhile (a print job that started the program), which is
    // kept and shown now that the account can render it.
    void accountSetUpDidEnd(QObject* sender);
    void openPreferences(QObject* sender = nullptr);
    void openGuide(QObject* sender = nullptr);
    // The Quit command: asks applicationShouldTerminate() and quits when it allows.
    void terminate();

    // Intake actions (AppDelegate_Intake.cpp)
    void addPage(QObject* sender = nullptr);
    void changeDocumentType(QObject* sender = nullptr);
    void showThresholdPopover(QObject* sender = nullptr);
    void changeThreshold(QObject* sender = nullptr);

    // Thumbnail actions (AppDelegate_Thumbnails.cpp)
    // Sender contextDeletePageItem: the page of the last context click; any other: the
    // selected pages. At least one page stays.
    void deletePage(QObject* sender = nullptr);

    // Send actions (AppDelegate_Send.cpp)
    void sendFax(QObject* sender = nullptr);

    // Recipient field actions (AppDelegate_RecipientField.cpp)
    // Every token of the item's person becomes the token of the item's number.
    void changeNumber(QAction* menuItem);
    // The field's whole content becomes the item's number.
    void insertPasteboard(QAction* menuItem);

    // Cover-sheet actions (AppDelegate_CoverSheet.cpp)
    void openCoverSheet(QObject* sender = nullptr);
    void coverSheetOK(QObject* sender = nullptr);
    // Leaves the cover-sheet window without applying: the editor is as the window found it.
    void coverSheetCancel();

    // Report actions (AppDelegate_Reports.cpp)
    // Segment 0: open, 1: export, 2: delete; any other: nothing.
    void handleReportAction(int segment, QObject* sender = nullptr);
    void searchReport(QObject* sender = nullptr);
    void openReportFile(QObject* sender = nullptr);
    void revealReportInFinder(QObject* sender = nullptr);
    void exportReport(QObject* sender = nullptr);
    void deleteReport(QObject* sender = nullptr);
    void showReportWindow(QObject* sender = nullptr);
    void showSendReport(QObject* sender = nullptr);

public:
    // ---------------------------------------------------------------------------------------
    // Outlets (plain references into the windows) and properties
    // ---------------------------------------------------------------------------------------
    QMainWindow* window = nullptr;
    DragDropPDFView* pdfView = nullptr;
    TokenSearchField* O_callNumberTextField = nullptr;
    TWPDFCollectionView* collectionView = nullptr;
    QProgressBar* progressStatus = nullptr;
    QAction* progressLabelItem = nullptr;
    QWidget* progressLabelView = nullptr;
    QLabel* progressLabelText = nullptr;
    QAction* extendToolbarMenuItem = nullptr;
    QLabel* faxStatusLabel = nullptr;
    QWidget* statusWindow = nullptr;
    QAction* sendFaxMenuItem = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* sendBtn = nullptr;
    QLabel* statusPagesLabel = nullptr;
    QProgressBar* sffProgressIndicator = nullptr;
    QAction* documentTypeToolbarItem = nullptr;
    QAction* documentTypeTextItem = nullptr;
    QAction* documentTypeMixedItem = nullptr;
    QAction* coverSheetMenuItem = nullptr;
    QAction* addPDFMenuItem = nullptr;
    QAction* deletePageMenuItem = nullptr;
    QToolButton* statusHelp = nullptr;
    QToolBar* toolbar = nullptr;

    QPointer<QWidget> popup; // the bubble shown last
    QString destinationNumber;
    QVariantList receiverNumbers; // RecipientToken list of the next send
    // The clients this delegate answers for; their delegate is cleared when it goes, so a late
    // answer reaches no freed object.
    QList<QPointer<CVRestConnection>> m_restClients;

    bool _didLaunch = false;

Q_SIGNALS:
    // Start-up has finished (after applicationDidFinishLaunching()).
    void didFinishLaunching();
    // Start-up's install of the print queue has ended, installed or not.
    void printQueueChecked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectActions();
    bool m_preferencesWired = false;
    void installPrintQueueInBackground();
    void onNotification(const QString& name, QObject* object);

    std::unique_ptr<Ui::MainWindow> m_ui;

    // Start-up and main window
    void setToolbarIcons();
    QAction* m_receiverItem = nullptr; // the toolbar item holding the recipient field

    RecipientField* m_recipientField = nullptr; // a child object

    // Document intake and preview (AppDelegate_Intake.cpp)
    enum class ResetSender
    {
        None,
        MenuItem,
        Number,
        Other,
    };
    void newFaxReset(ResetSender kind, const QString& number);
    void endStatusSheet();
    void showNewFaxHelpBubble();
    // Waits for the working document's work asked for so far (changes, a page move, a document
    // intake) and takes it up: for whoever is about to change, reset or send it.
    void settleWorkingDocument();

    Preview* m_preview = nullptr; // a child object
    OpenPanelChooser m_openPanelChooser;
    // While a command line is carried out: a file it names that cannot be read is the user's
    // own, so its sheet says why rather than offering the print plug-in.
    bool m_commandLineIntake = false;
    QObject* m_scriptingService = nullptr;

    // Hand-overs (AppDelegate_HandOver.cpp)
    struct HandOver
    {
        QString description; // for the log line of one passed over
        std::function<void()> action;
    };
    void handOver(const QString& description, std::function<void()> action);
    void scheduleHandOvers();
    void carryOutHandOvers();
    QList<HandOver> m_handOvers;
    bool m_handOversScheduled = false;
    bool m_balanceScheduled = false;

    // Page thumbnails (AppDelegate_Thumbnails.cpp)
    PageList* m_pageList = nullptr; // a child object

    // Send workflow and report files (AppDelegate_Send.cpp, AppDelegate_Reports.cpp)
    void showOutcomeBubble(QWidget* contentView);
    // Tells the user that the report file of `fax` could not be written (a full disk, a report
    // folder gone), in place of the outcome told before.
    void reportCouldNotBeSaved(const Fax* fax);
    // `body` goes under the title (the recipient, the cause of a failure).
    QWidget* makeOutcomeView(bool sent, const QString& title, const QString& body);
    ReportFileWriter* m_reportWriter = nullptr; // a child object
    bool m_reportJustNotSaved = false;          // between the writer's two signals
    void connectReportWriter();
    ReportWindowController* m_reportWindow = nullptr; // a child object
    SendWorkflow* m_sendWorkflow = nullptr;           // a child object
    void connectSendWorkflow();
    void showRecipientSent(const QString& title, const QString& number, bool quitOnSuccess,
                           bool quits);
    void showRecipientFailed(const QString& title, const QString& number,
                             const QString& reasonTitle);
    void showSendFinished(const SendWorkflow::Summary& summary);

    CoverSheet* m_coverSheet = nullptr; // a child object

    // Session state poller (AppDelegate_SessionPoller.cpp)
    CVFaxSessionStateQueue* m_sessionStateQueue = nullptr;
    // A transmission the poller closed (one a previous run left open) is told as a send's
    // outcome is; one a running send follows is told by that send.
    void showClosedTransmission(Fax* fax, const QString& reason);
    // Quitting while a fax is being sent asks first (AppDelegate_MainWindow.cpp).
    QPointer<QMessageBox> m_quitWhileSendingSheet;
    void askToQuitWhileSending();
    void quitNow();
};
