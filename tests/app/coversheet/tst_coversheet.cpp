/*
 * Tests the cover-sheet feature through the application delegate: line limits in the fields, the
 * cover page written into the working PDF, the date in the default locale, copied formatting,
 * replacing and removing the cover, zoom and fit geometry, Tab order, and the painting of the
 * backdrop view. Each test gets a fresh AppDelegate from init, with temporary files cleared and a
 * fixed "today" clock, while one in-memory keychain serves the whole run. Written PDFs are read
 * back with Poppler through the anonymous-namespace helpers, which compare page text and page
 * sizes. The private coverSheetOK waits for the working document to settle before any test reads
 * the file.
 */
#include "app/delegate/AppDelegate.h"
#include "app/models/WorkingDocument.h"
#include "app/roles/CoverSheet.h"
#include "app/roles/Preview.h"
#include "app/views/TWColoredBackgroundView.h"
#include "core/files/VLFaxFileManager.h"
#include "platform/LocaleFormats.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "support/TestDocuments.h"

#include <poppler-qt6.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

namespace {

// Returns null both when Poppler cannot load the file and when the file is locked, so callers need
// only one null check.
std::unique_ptr<Poppler::Document> openPdf(const QString& path)
{
    auto document = Poppler::Document::load(path);
    return document && !document->isLocked() ? std::move(document) : nullptr;
}

// Gives an empty string when the file cannot be opened or when page is at or past the page count.
QString pageText(const QString& path, int page)
{
    auto document = openPdf(path);
    if (!document || page >= document->numPages())
        return {};
    // Ligatures ("fi") come back as one character; compare in compatibility form.
    return document->page(page)->text(QRectF()).normalized(QString::NormalizationForm_KC);
}

// Page sizes tell the pages of a made document apart.
QList<QSizeF> pageSizes(const QString& path)
{
    QList<QSizeF> sizes;
    // A file that cannot be opened yields an empty list, so a size count of 0 also covers a
    // missing or unreadable file.
    if (auto document = openPdf(path)) {
        for (int i = 0; i < document->numPages(); ++i)
            sizes.append(document->page(i)->pageSizeF());
    }
    return sizes;
}

// Used for each "\n" in the typed column of lineLimit, so Return reaches the field as a key press
// rather than as inserted text.
void typeReturn(QTextEdit* field)
{
    QTest::keyClick(field->viewport(), Qt::Key_Return);
}

} // namespace

class CoverSheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Installed once for the whole run, so no test reaches a real keychain store.
    void initTestCase() { KeychainAccess::setStore(std::make_shared<InMemoryKeychain>()); }

    void init()
    {
        // Clears the temporary files before each test, so a working document or cover left by an
        // earlier test cannot leak in; coverWithoutDocumentBecomesTheDocument relies on starting
        // without a document.
        VLFaxFileManager::deleteAllTempFiles();
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->applicationDidFinishLaunching();
        // The injected clock pins the day, so the date checks in
        // coverWithoutDocumentBecomesTheDocument and the strings in dateFollowsTheLocale_data hold
        // whenever the test runs.
        m_delegate->coverSheet()->setToday([] { return QDate(2026, 12, 13); });
    }

    void cleanup() { m_delegate.reset(); }

    // Each row gives the field, its starting text, the cursor offset, the keys typed and the text
    // expected afterwards. To and From keep at most three lines, and the subject keeps any number.
    // For example, in the second row the cursor at 1 sits after "a", so Return makes "a\n\nb\nc",
    // which is four lines; the final "c" is dropped, leaving "a\n\nb\n".
    void lineLimit_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");    // -1: at the end
        QTest::addColumn<QString>("typed"); // "\n" is Return
        QTest::addColumn<QString>("expected");

        QTest::newRow("break at the end of three lines") << "to"
                                                         << "a\nb\nc" << -1 << "\n"
                                                         << "a\nb\nc";
        QTest::newRow("break inside three lines: the last character goes") << "to"
                                                                           << "a\nb\nc" << 1 << "\n"
                                                                           << "a\n\nb\n";
        // From, holding two lines, takes a third through Return followed by "c".
        QTest::newRow("two lines take a third") << "from"
                                                << "a\nb" << -1 << "\nc"
                                                << "a\nb\nc";
        QTest::newRow("the subject has no limit") << "subject"
                                                  << "a\nb\nc" << -1 << "\nd"
                                                  << "a\nb\nc\nd";
    }

    void lineLimit()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        // Any field name other than "to" or "from" selects the subject.
        QTextEdit* edit = field == QLatin1String("to") ? m_delegate->coverSheet()->tmpCoverTo()
                          : field == QLatin1String("from")
                              ? m_delegate->coverSheet()->tmpCoverFrom()
                              : m_delegate->coverSheet()->tmpCoverSubject();
        edit->setPlainText(text);
        // A cursor of -1 moves to the end; any other value is a character offset into the plain
        // text.
        QTextCursor position(edit->document());
        if (cursor < 0)
            position.movePosition(QTextCursor::End);
        else
            position.setPosition(cursor);
        edit->setTextCursor(position);
        // Characters go in one key event at a time, so the limit is exercised on typed input
        // rather than on setPlainText.
        for (const QChar c : typed) {
            if (c == QLatin1Char('\n'))
                typeReturn(edit);
            else
                QTest::keyClicks(edit->viewport(), QString(c));
        }
        QCOMPARE(edit->toPlainText(), expected);
    }

    // Five lines inserted at once into From: only the final "5" is removed, and every line break
    // stays.
    void pastedLinesLoseOnlyTheLastCharacter()
    {
        m_delegate->coverSheet()->tmpCoverFrom()->insertPlainText(QStringLiteral("1\n2\n3\n4\n5"));
        QCOMPARE(m_delegate->coverSheet()->tmpCoverFrom()->toPlainText(),
                 QStringLiteral("1\n2\n3\n4\n"));
    }

    // control returning false for a command it does not take means the field's own handling runs;
    // "cancelOperation:" is such a command.
    void otherCommandsAreLeftToTheField()
    {
        QVERIFY(!m_delegate->control(m_delegate->coverSheet()->tmpCoverSubject(),
                                     m_delegate->coverSheet()->tmpCoverSubject(),
                                     QStringLiteral("cancelOperation:")));
    }

    // With no document loaded, OK with the cover sheet on makes the single cover page the working
    // document, at the originale path.
    void coverWithoutDocumentBecomesTheDocument()
    {
        m_delegate->coverSheet()->tmpCoverFrom()->setPlainText(QStringLiteral("Ada Sender"));
        m_delegate->coverSheet()->tmpCoverSubject()->setPlainText(
            QStringLiteral("Quarterly figures"));
        m_delegate->coverSheet()->tmpCoverTextView()->setPlainText(
            QStringLiteral("Привет, שלום")); // Cyrillic and right-to-left Hebrew
        m_delegate->coverSheet()->useCoverSheet()->setChecked(true);
        coverSheetOK();

        QCOMPARE(m_delegate->documentPath(), VLFaxFileManager::fileURLForOriginale());
        QVERIFY(m_delegate->coverSheet()->hasCoverSheet());
        const QString document = VLFaxFileManager::filePathForOriginale();
        QCOMPARE(pageSizes(document).size(), 1);
        const QString text = pageText(document, 0);
        QVERIFY2(text.contains(QStringLiteral("Ada Sender")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Quarterly figures")));
        // Built through LocaleFormats from the pinned day, so the check holds under whatever
        // default locale the machine has.
        const QString date = LocaleFormats::dateText(QDate(2026, 12, 13));
        QVERIFY2(text.contains(date), qPrintable(date + QStringLiteral(" in ") + text));
        QVERIFY(text.contains(QStringLiteral("Привет")));
        QVERIFY(text.contains(QStringLiteral("From:")));
        // An empty To hides its caption on the page only.
        QVERIFY2(!text.contains(QStringLiteral("To:")), qPrintable(text));
        // Only the printed page drops the empty To caption; the label in the window stays shown.
        QVERIFY(!m_delegate->coverSheet()->coverToLabel()->isHidden());
        QCOMPARE(m_delegate->coverSheet()->coverDateValue()->text(), date);
        QCOMPARE(m_delegate->coverSheet()->coverSubject()->toPlainText(),
                 QStringLiteral("Quarterly figures"));
        // OK hides the cover window.
        QVERIFY(m_delegate->coverSheet()->coverWindow()->isHidden());
    }

    // Expected strings are the pinned day in each locale's short form; because the day, 13, cannot
    // be a month, each string shows whether day or month comes first.
    void dateFollowsTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "13.12.2026";
        QTest::newRow("US English")
            << QLocale(QLocale::English, QLocale::UnitedStates) << "12/13/2026";
        QTest::newRow("British English")
            << QLocale(QLocale::English, QLocale::UnitedKingdom) << "13/12/2026";
    }

    void dateFollowsTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        // The default locale is restored before QCOMPARE, because a failing QCOMPARE returns at
        // once and would otherwise leave later rows under the changed default.
        const QLocale before;
        QLocale::setDefault(locale);
        m_delegate->coverSheet()->useCoverSheet()->setChecked(true);
        // Calls the delegate directly and skips the settle wait, since only the label in the
        // window is read.
        m_delegate->coverSheetOK();
        QLocale::setDefault(before);
        QCOMPARE(m_delegate->coverSheet()->coverDateValue()->text(), expected);
    }

    void formattingIsCopiedToThePage()
    {
        m_delegate->coverSheet()->tmpCoverTextView()->setHtml(QStringLiteral("plain <b>bold</b>"));
        coverSheetOK();
        QTextCursor cursor(m_delegate->coverSheet()->coverTextView()->document());
        // The position after "plain b" follows the first bold character; charFormat reports the
        // format of the character before the cursor, so the weight should be Bold.
        cursor.setPosition(QStringLiteral("plain b").size());
        QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
    }

    // A cover is put before a four-page document, a second OK replaces the cover instead of adding
    // a page, and unchecking removes the cover so the original pages remain.
    void coverReplacesCoverAndComesOut()
    {
        // Distinct sizes let pageSizes identify each original page and its order.
        const QList<QSizeF> sizes{{200, 300}, {210, 310}, {220, 320}, {230, 330}};
        QVERIFY(VLFaxFileManager::writeFileAtomically(VLFaxFileManager::filePathForOriginale(),
                                                      TestDocuments::makePdf(sizes)));
        m_delegate->preview()->setDocumentPath(VLFaxFileManager::fileURLForOriginale());
        const QString document = VLFaxFileManager::filePathForOriginale();

        m_delegate->coverSheet()->tmpCoverTo()->setPlainText(QStringLiteral("First Recipient"));
        coverSheetOK();
        QList<QSizeF> pages = pageSizes(document);
        QCOMPARE(pages.size(), 5);
        // mid(1) skips the cover, so the originals must follow it unchanged and in order.
        QCOMPARE(pages.mid(1), sizes);
        QVERIFY(pageText(document, 0).contains(QStringLiteral("First Recipient")));

        m_delegate->coverSheet()->tmpCoverTo()->setPlainText(QStringLiteral("Second Recipient"));
        coverSheetOK();
        pages = pageSizes(document);
        QCOMPARE(pages.size(), 5);
        QCOMPARE(pages.mid(1), sizes);
        const QString cover = pageText(document, 0);
        QVERIFY(cover.contains(QStringLiteral("Second Recipient")));
        QVERIFY(!cover.contains(QStringLiteral("First Recipient")));

        // With the box unchecked, OK removes the cover page from the document and deletes the
        // cover file.
        m_delegate->coverSheet()->useCoverSheet()->setChecked(false);
        coverSheetOK();
        QCOMPARE(pageSizes(document), sizes);
        QVERIFY(!QFile::exists(VLFaxFileManager::filePathForFaxCover()));
        QVERIFY(!m_delegate->coverSheet()->hasCoverSheet());

        // Off again with no cover page: nothing changes.
        coverSheetOK();
        QCOMPARE(pageSizes(document), sizes);
    }

    // Expected sizes derive from the 600x800 unscaled frame checked in zoomAndFit. Zoom index 0 is
    // 100% and index 1 is 75%. At 75%, 450x600 is centred in 900, so (900-600)/2 = 150 is left
    // below it. At 100% on a 700 backdrop the page is top-aligned, so 700-800 = -100.
    void zoomAndFit_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("backdropHeight");
        QTest::addColumn<int>("zoomIndex"); // -1: fit
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>(
            "bottom"); // distance of the editor's bottom edge from the backdrop's

        // Zoom: centred, or top-aligned where the page is taller than the backdrop.
        QTest::newRow("zoom 75 %") << 900 << 900 << 1 << QSizeF(450, 600) << 150.0;
        QTest::newRow("zoom 100 %") << 900 << 900 << 0 << QSizeF(600, 800) << 50.0;
        QTest::newRow("zoom 100 %, short backdrop")
            << 900 << 700 << 0 << QSizeF(600, 800) << -100.0;
        // Fit: centred.
        QTest::newRow("fit: too tall") << 1200 << 700 << -1 << QSizeF(525, 700) << 0.0;
        // Fitting to the width: 480/600 = 0.8 gives 480x640, centred in 900, which leaves
        // (900-640)/2 = 130 below. In the row above, 700/800 = 0.875 gives 525x700 with nothing
        // left below.
        QTest::newRow("fit: too narrow") << 480 << 900 << -1 << QSizeF(480, 640) << 130.0;
        // With room to spare, fit stays at 600x800 rather than growing, which leaves (900-800)/2 =
        // 50 below.
        QTest::newRow("fit: room enough") << 800 << 900 << -1 << QSizeF(600, 800) << 50.0;
    }

    void zoomAndFit()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, backdropHeight);
        QFETCH(int, zoomIndex);
        QFETCH(qreal, bottom);
        QFETCH(QSizeF, size);
        // Guards the 600x800 frame that every expected size in the rows is derived from.
        QCOMPARE(m_delegate->coverSheet()->unscaledFrame(), QRect(0, 0, 600, 800));
        QWidget* cover = m_delegate->coverSheet()->coverWindow();
        cover->show();
        // Activating the layout gives real heights before they are measured.
        cover->layout()->activate();
        // bar is everything in the window except the backdrop, so resizing to backdropHeight + bar
        // gives the backdrop exactly the row's height, which the next check confirms.
        const int bar = cover->height() - m_delegate->coverSheet()->coverBackdrop()->height();
        cover->resize(windowWidth, backdropHeight + bar);
        cover->layout()->activate();
        QCOMPARE(m_delegate->coverSheet()->coverBackdrop()->height(), backdropHeight);

        if (zoomIndex >= 0) {
            m_delegate->coverSheet()->coverZoomPopup()->setCurrentIndex(zoomIndex);
            // Zoom goes through changeCoverSheetScale with the popup as sender; fit goes through
            // updateCoverSheetScaling.
            m_delegate->changeCoverSheetScale(m_delegate->coverSheet()->coverZoomPopup());
        } else {
            m_delegate->updateCoverSheetScaling();
        }
        const QRectF frame = m_delegate->coverEditorFrame();
        QCOMPARE(frame.size(), size);
        QCOMPARE(backdropHeight - frame.bottom(), bottom);
        // The scale is the frame size over 600x800; for example, 525/600 = 0.875.
        QCOMPARE(m_delegate->scale(), QSizeF(size.width() / 600, size.height() / 800));
        if (zoomIndex >= 0) {
            QCOMPARE(frame.center().x(), m_delegate->coverSheet()->coverBackdrop()->width() / 2.0);
        } else {
            QCOMPARE(frame.center().x(), m_delegate->coverSheet()->coverBackdrop()->width() / 2.0);
            // Fitting a second time must give the same frame.
            m_delegate->updateCoverSheetScaling();
            QCOMPARE(m_delegate->coverEditorFrame(), frame);
        }
        // Another window's resize leaves the editor alone.
        m_delegate->windowDidResize(m_delegate->window);
        QCOMPARE(m_delegate->coverEditorFrame(), frame);
    }

    // Resizing the cover window itself refits the editor without an explicit call; QTRY gives the
    // events time to run. A backdrop of 480x900 matches the "fit: too narrow" row. Opening also
    // puts focus in To.
    void resizingTheWindowFitsTheEditor()
    {
        m_delegate->openCoverSheet();
        QWidget* cover = m_delegate->coverSheet()->coverWindow();
        const int bar = cover->height() - m_delegate->coverSheet()->coverBackdrop()->height();
        cover->resize(480, 900 + bar);
        QTRY_COMPARE(m_delegate->coverEditorFrame(), QRectF(0, 130, 480, 640));
        QVERIFY(QTest::qWaitForWindowActive(cover));
        QTRY_VERIFY(m_delegate->coverSheet()->tmpCoverTo()->hasFocus());
    }

    // Tab walks the whole window, the editor's fields among the buttons, as in any form; the
    // text body keeps Tab from nobody but gets a tab character with Ctrl+Tab.
    void tabWalksThroughTheWindow()
    {
        CoverSheet* sheet = m_delegate->coverSheet();
        m_delegate->openCoverSheet();
        QWidget* cover = sheet->coverWindow();
        QVERIFY(QTest::qWaitForWindowActive(cover));
        QTRY_VERIFY(sheet->tmpCoverTo()->hasFocus());
        sheet->tmpCoverTextView()->setPlainText(QStringLiteral("body"));
        const QList<QPair<QWidget*, QString>> fields{
            {sheet->tmpCoverTo(), QStringLiteral("tmpCoverTo")},
            {sheet->tmpCoverFrom(), QStringLiteral("tmpCoverFrom")},
            {sheet->tmpCoverSubject(), QStringLiteral("tmpCoverSubject")},
            {sheet->tmpCoverTextView(), QStringLiteral("tmpCoverTextView")}};
        // The four fields are matched by pointer and any other widget by objectName; the result is
        // empty when nothing has focus.
        const auto focused = [&fields]() -> QString {
            for (const auto& [field, name] : fields) {
                if (field->hasFocus())
                    return name;
            }
            QWidget* widget = QApplication::focusWidget();
            return widget ? widget->objectName() : QString();
        };
        // Focus after each Tab, starting from To; the last entry wraps back to To.
        const QStringList forward{
            QStringLiteral("tmpCoverFrom"),     QStringLiteral("tmpCoverSubject"),
            QStringLiteral("tmpCoverTextView"), QStringLiteral("coverZoomPopup"),
            QStringLiteral("useCoverSheet"),    QStringLiteral("coverCancelButton"),
            QStringLiteral("coverOKButton"),    QStringLiteral("tmpCoverTo")};
        for (const QString& expected : forward) {
            QTest::keyClick(cover->windowHandle(), Qt::Key_Tab);
            QCOMPARE(focused(), expected);
        }
        // Reversing starts the list at To; removing that first entry makes the first Backtab from
        // To land on OK, and appending To covers the wrap from From.
        QStringList backward = forward;
        std::reverse(backward.begin(), backward.end());
        backward.removeFirst();
        backward.append(QStringLiteral("tmpCoverTo"));
        for (const QString& expected : backward) {
            QTest::keyClick(cover->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(focused(), expected);
        }
        // Tab and Backtab passed through the body without inserting any tab character.
        QCOMPARE(sheet->tmpCoverTextView()->toPlainText(), QStringLiteral("body"));

        sheet->tmpCoverTextView()->setFocus(Qt::OtherFocusReason);
        sheet->tmpCoverTextView()->moveCursor(QTextCursor::End);
        // Ctrl+Tab in the body inserts a tab at the cursor and keeps focus there.
        QTest::keyClick(cover->windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focused(), QStringLiteral("tmpCoverTextView"));
        QCOMPARE(sheet->tmpCoverTextView()->toPlainText(), QStringLiteral("body\t"));
    }

    // The view paints in white with a shadow by default, drawn here onto a green image. The centre
    // becomes white while the corner stays mostly green. With the shadow off and a grey colour,
    // both the corner and the centre become grey.
    void backdropDrawing()
    {
        TWColoredBackgroundView view;
        view.resize(100, 100);
        QCOMPARE(view.bgColor(), QColor(Qt::white));
        QVERIFY(view.hasShadow());
        const auto draw = [&view] {
            QImage image(100, 100, QImage::Format_ARGB32);
            image.fill(Qt::green);
            QPainter painter(&image);
            view.drawRect(painter, QRect(0, 0, 100, 100));
            return image;
        };
        QImage image = draw();
        QCOMPARE(image.pixelColor(50, 50), QColor(Qt::white));
        QVERIFY(image.pixelColor(1, 1).green() > 200 && image.pixelColor(1, 1).red() < 50);
        view.setHasShadow(false);
        view.setBgColor(Qt::gray);
        image = draw();
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::gray));
        QCOMPARE(image.pixelColor(50, 50), QColor(Qt::gray));
    }

private:
    // The window's OK, and its page written into the working document (on its worker).
    void coverSheetOK()
    {
        m_delegate->coverSheetOK();
        // Waits for the worker's write, so the PDF read afterwards holds the new pages.
        m_delegate->preview()->workingDocument()->settle();
    }

    // Created in init and destroyed in cleanup, so no state carries from one test to the next.
    std::unique_ptr<AppDelegate> m_delegate;
};

QTEST_MAIN(CoverSheetTest)
#include "tst_coversheet.moc"
