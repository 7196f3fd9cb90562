#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class ReportWindow;
}

class Fax;
class FaxHistoryModel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QPdfView;
class QTableView;
class QWidget;
class VLManagedObjectContext;

// The report window: the list of faxes sent and the report file of the one selected, with the
// actions on a report file. It shows files that the report writer has written; it writes none.
// Made on first use (its list fetches the history then).
class ReportWindowController : public QObject
{
    Q_OBJECT

public:
    using ContextProvider = std::function<VLManagedObjectContext*()>;
    // `mainWindow`: the window the report window goes with.
    ReportWindowController(QWidget* mainWindow, ContextProvider context, QObject* parent = nullptr);
    ~ReportWindowController() override;

    // Makes the window on first use.
    void load();
    // Brings the window to the front, showing the selected fax's report.
    void show();
    // The newest fax selected, and the window shown.
    void showNewest();
    void showSelectedFaxReport();
    // The fax an action works on: the clicked row for a menu item, else the selected row.
    [[nodiscard]] Fax* faxForSender(QObject* sender) const;
    // Segment 0: open, 1: export, 2: delete; any other: nothing.
    void handleAction(int segment, QObject* sender);
    // The list keeps the faxes matching the search field's text.
    void search();
    void openReportFile(QObject* sender);
    void revealReportInFinder(QObject* sender);
    void exportReport(QObject* sender);
    // Asks first, in a sheet on the report window; the answer Delete removes the report file,
    // the kept copy of the faxed pages and the record.
    void deleteReport(QObject* sender);

    // The window's parts; none before load().
    [[nodiscard]] QWidget* window() const { return m_window; }
    [[nodiscard]] QTableView* tableView() const { return m_tableView; }
    [[nodiscard]] QPdfView* pdfView() const { return m_pdfView; }
    [[nodiscard]] QLineEdit* searchField() const { return m_searchField; }
    [[nodiscard]] FaxHistoryModel* model() const { return m_model; }

private:
    void removeReport(Fax* fax);

    QWidget* m_mainWindow = nullptr;
    ContextProvider m_context;
    std::shared_ptr<Ui::ReportWindow> m_ui; // shared: its deleter is made where the type is known
    QWidget* m_window = nullptr;
    QTableView* m_tableView = nullptr;
    QPdfView* m_pdfView = nullptr;
    QLineEdit* m_searchField = nullptr;
    FaxHistoryModel* m_model = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<QMessageBox> m_deleteQuestion;
    QPointer<Fax> m_clickedFax; // the fax of the row under the last context click
};
