#pragma once

#include "core/service/CVRestConnectionDelegate.h"
#include "platform/keychain/KeychainAccess.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class Preferences;
}

class CVRestConnection;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QPropertyAnimation;
class QToolBar;
class QWidget;

// The preferences window: the service account (name, password in the keychain), its balance
// and sending fax line, the report folder, the print-dialog workflow and the page-header and
// after-sending defaults. One per process, made on first use and kept to the end.
class MWPreferencesController : public QObject, public CVRestConnectionDelegate
{
    Q_OBJECT

public:
    static MWPreferencesController* sharedController();

    // Asks for a folder, starting in `startFolder`, and calls `done` with the chosen folder's
    // path, or with an empty text when the user cancelled. May answer later (modeless).
    using FolderChooser = std::function<void(QWidget* parent, const QString& startFolder,
                                             std::function<void(const QString&)> done)>;
    // Tests replace the folder panel; an empty function restores it.
    static void setFolderChooserForTesting(FolderChooser chooser);

    // The window the preferences open over (centred on it) while it is shown.
    void setMainWindow(QWidget* mainWindow) { m_mainWindow = mainWindow; }
    // Opening: for the first account set-up, or for ordinary use.
    void addPreferences();
    void openPreferenceWindow();

    void loadPreferences();
    void pdfServiceSetup();
    void loadBalance();
    bool saveSettings();

    // CVRestConnectionDelegate, on the main thread.
    void didReceiveBalance(const QVariantMap& balance) override;
    void didReceiveOwnUriList(const QVariantMap& ownUriList) override;
    void didFailWithErrorCode(qint64 code) override;

    // Shows `pane` in the window, keeping the window's top-left corner where it is.
    void setActiveView(QWidget* pane, bool animate);
    [[nodiscard]] bool validateToolbarItem(QAction* item) const;
    // False keeps the window open.
    bool windowShouldClose();
    // The application is about to quit: stores what the user entered and nothing else, asking
    // first when a typed password could not be stored. False: the user chose not to quit.
    bool applicationShouldTerminate();

    [[nodiscard]] bool isNewProfile() const { return _isNewProfile; }
    // A balance request of this window has answers still to deliver.
    [[nodiscard]] bool isLoadingBalance() const;
    [[nodiscard]] QWidget* shownPane() const { return m_shownPane; }
    [[nodiscard]] const QVariantList& faxLines() const { return m_faxLines; }
    // The help page of a help button's tag.
    [[nodiscard]] static QUrl helpURL(int tag);
    // The help page that the topics of helpURL() are parts of; invalid when the help site
    // setting is not a web address.
    [[nodiscard]] static QUrl guideURL();

Q_SIGNALS:
    // An install or removal of the print queue, started by the window's button, has ended.
    void pdfServiceChanged();
    // The window closed after a first account set-up.
    void accountSetUpEnded();

public Q_SLOTS:
    void faxLineChanged(QObject* sender = nullptr);
    // End of editing in `field`; only the account fields count.
    void controlTextDidEndEditing(QObject* field);
    void toggleActivePreferenceView(QObject* sender);
    void installPDFService(QObject* sender = nullptr);
    void selectReportPath(QObject* sender = nullptr);
    // The sender's property "tag" picks the topic.
    void showHelp(QObject* sender);

public:
    // Outlets
    QMainWindow* _preferencesWindow = nullptr;
    QWidget* generalView = nullptr;
    QWidget* systemPreferenceView = nullptr;
    QWidget* activeContentView = nullptr;
    QLineEdit* userName = nullptr;
    QLineEdit* password = nullptr;
    QLabel* balanceLabel = nullptr;
    QProgressBar* balanceProgressIndicator = nullptr;
    QComboBox* faxLinesPopup = nullptr;
    QLineEdit* reportPathTextField = nullptr;
    QLabel* serviceInstalledLabel = nullptr;
    QLabel* serviceHelpText = nullptr;
    QPushButton* serviceInstallButton = nullptr;
    QLabel* serviceInstalledImage = nullptr;
    QLineEdit* faxID = nullptr;
    QLineEdit* faxHeader = nullptr;
    QCheckBox* quitOnSuccess = nullptr;
    QCheckBox* saveSendDocument = nullptr;
    // Says when the keyring could not be read or written; hidden otherwise.
    QLabel* keychainStatusLabel = nullptr;
    QToolBar* toolbar = nullptr;
    QLabel* serviceProblemText = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOverMainWindow();
    MWPreferencesController();
    ~MWPreferencesController() override;
    void awakeFromNib();
    void connectActions();
    void bindDefaults();
    void showBoundDefaults();
    void setBalanceSpinning(bool spinning);
    void showSheet(const QString& objectName, const QString& message, const QString& informative);
    void showKeychainProblem(const QString& key);
    void reportFolderChosen(const QString& path);
    // Stores `line` (an element of faxLines) as the sending line.
    void storeLine(const QVariantMap& line);
    // Reads the password from the keychain into the field; while the keychain cannot answer,
    // the field keeps what it holds.
    KeychainStore::ReadStatus readStoredPassword();
    // Stores the account fields that differ from what was loaded or stored last, and forgets
    // the sending line when one of them did. True when something changed.
    bool storeAccountEdits();
    bool storePassword();

    std::unique_ptr<Ui::Preferences> m_ui;
    bool _isNewProfile = false;
    QVariantList m_faxLines;
    QWidget* m_shownPane = nullptr;
    QPointer<QPropertyAnimation> m_paneAnimation;
    QPointer<QMessageBox> m_authSheet;
    QPointer<QWidget> m_mainWindow;
    // Not owned: the client of the last balance request, while it lives.
    QPointer<CVRestConnection> m_balanceClient;
    // The keychain refused the password last stored; the window keeps it and stays open.
    bool m_keychainRefused = false;
    QFutureWatcher<void>* m_serviceChange = nullptr;
    // The keychain's password as last read or stored; none while it could not be read (a
    // locked keyring): such a password is never overwritten with what the field happens to hold.
    std::optional<QString> m_storedPassword;
    bool m_passwordItemExists = false;
    // Quit is under way: the window's close is not the user's closing of the window.
    bool m_quitting = false;
};
