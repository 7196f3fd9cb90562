#pragma once

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QTextEdit;
class QWidget;
class TWColoredBackgroundView;

// The cover-sheet editor: the editing view in the cover-sheet window and the page drawn from
// it (coverPdf()). Whether that page goes in front of the working document, or out of it, it
// says with coverSheetChosen(); the working document and its files are not its own.
class CoverSheet : public QObject
{
    Q_OBJECT

public:
    // `mainWindow`: the window the cover-sheet window goes with.
    explicit CoverSheet(QWidget* mainWindow, QObject* parent = nullptr);
    ~CoverSheet() override;

    // Shows the window, the editor fitted into it.
    void open();
    // The window's OK: the page is drawn when the cover sheet is used, coverSheetChosen()
    // follows and the window closes.
    void ok();
    // Leaves the window without applying: the editor is as the window found it.
    void cancel();
    // A new fax: the editor's fields emptied, the cover sheet used.
    void reset();

    // The page last drawn by ok(), a one-page PDF.
    [[nodiscard]] const QByteArray& coverPdf() const { return m_coverPdf; }
    // Whether page 1 of the working document is the drawn cover page.
    [[nodiscard]] bool hasCoverSheet() const { return m_hasCoverSheet; }
    void setHasCoverSheet(bool has) { m_hasCoverSheet = has; }
    // What a send takes: whether the cover sheet is used, and its subject.
    [[nodiscard]] bool isUsed() const;
    [[nodiscard]] QString subject() const;

    // The line limit of the editor's To and From fields, after each change of `control`.
    void controlTextDidChange(QObject* control);
    // A command typed in one of the editor's fields; true when handled here ("insertNewline:"
    // inserts a line break rather than ending editing).
    bool control(QObject* sender, QTextEdit* textView, const QString& command);
    void changeCoverSheetScale(QComboBox* popup);
    void setScale(const QSizeF& factors);
    void resetScaling();
    [[nodiscard]] QSizeF scale() const;
    void updateCoverSheetScaling();
    void windowDidResize(QWidget* resized);
    // The editor's frame in the backdrop (y down); its unscaled frame is unscaledFrame().
    [[nodiscard]] QRectF coverEditorFrame() const;
    // The editor's frame as laid out, kept as its unscaled frame (at start-up).
    void rememberEditorFrame();
    [[nodiscard]] QRect unscaledFrame() const { return m_coverSheetFrame; }
    // The day a cover page is dated with; today unless a test sets it.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    // The window's parts: the editor (tmpCover...) and the page drawn from it (cover...).
    [[nodiscard]] QCheckBox* useCoverSheet() const { return m_useCoverSheet; }
    [[nodiscard]] QTextEdit* coverSubject() const { return m_coverSubject; }
    [[nodiscard]] QWidget* coverWindow() const { return m_coverWindow; }
    [[nodiscard]] TWColoredBackgroundView* coverBackdrop() const { return m_coverBackdrop; }
    [[nodiscard]] QComboBox* coverZoomPopup() const { return m_coverZoomPopup; }
    [[nodiscard]] QWidget* tmpCoverSheetView() const { return m_tmpCoverSheetView; }
    [[nodiscard]] QTextEdit* tmpCoverTo() const { return m_tmpCoverTo; }
    [[nodiscard]] QTextEdit* tmpCoverFrom() const { return m_tmpCoverFrom; }
    [[nodiscard]] QTextEdit* tmpCoverSubject() const { return m_tmpCoverSubject; }
    [[nodiscard]] QTextEdit* tmpCoverTextView() const { return m_tmpCoverTextView; }
    [[nodiscard]] QWidget* coverView() const { return m_coverView; }
    [[nodiscard]] QTextEdit* coverTo() const { return m_coverTo; }
    [[nodiscard]] QTextEdit* coverFrom() const { return m_coverFrom; }
    [[nodiscard]] QTextEdit* coverTextView() const { return m_coverTextView; }
    [[nodiscard]] QLabel* coverToLabel() const { return m_coverToLabel; }
    [[nodiscard]] QLabel* coverFromLabel() const { return m_coverFromLabel; }
    [[nodiscard]] QLabel* coverDateValue() const { return m_coverDateValue; }

Q_SIGNALS:
    // The cover page is to be put in front of the working document (`add`, replacing the
    // page 1 that is one when `existing`), or taken out of it.
    void coverSheetChosen(bool add, bool existing);

private:
    struct Parts;
    std::shared_ptr<Parts> m_parts;
    QCheckBox* m_useCoverSheet = nullptr;
    QTextEdit* m_coverSubject = nullptr;
    QWidget* m_coverWindow = nullptr;
    TWColoredBackgroundView* m_coverBackdrop = nullptr;
    QComboBox* m_coverZoomPopup = nullptr;
    QWidget* m_tmpCoverSheetView = nullptr;
    QTextEdit* m_tmpCoverTo = nullptr;
    QTextEdit* m_tmpCoverFrom = nullptr;
    QTextEdit* m_tmpCoverSubject = nullptr;
    QTextEdit* m_tmpCoverTextView = nullptr;
    QWidget* m_coverView = nullptr;
    QTextEdit* m_coverTo = nullptr;
    QTextEdit* m_coverFrom = nullptr;
    QTextEdit* m_coverTextView = nullptr;
    QLabel* m_coverToLabel = nullptr;
    QLabel* m_coverFromLabel = nullptr;
    QLabel* m_coverDateValue = nullptr;
    QRect m_coverSheetFrame;
    QByteArray m_coverPdf;
    bool m_hasCoverSheet = false; // page 1 of the working document is the rendered cover sheet
    std::function<QDate()> m_today;
};
