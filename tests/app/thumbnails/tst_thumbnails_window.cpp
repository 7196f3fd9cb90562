// A thumbnail dragged with the real mouse in the real main window, on an X server of its own
// (CTest runs it under xvfb-run with QT_QPA_PLATFORM=xcb), moving the pointer with xdotool.
// Screenshots go to $ORMELIND_SCREENSHOT_DIR when set.
#include "app/delegate/AppDelegate.h"
#include "app/models/TWPDFThumbnailModel.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/TWPDFCollectionView.h"
#include "core/files/VLFaxFileManager.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "support/TestDocuments.h"

#include <poppler-qt6.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Each letter sets its page's width to 200 + 20 × (letter − 'A') at a fixed height of 300, so 'A'
// gives 200 and 'C' gives 240; lettersOf reads the order back from these widths.
QByteArray lettersPdf(const QString& letters)
{
    QList<QSizeF> sizes;
    for (QChar letter : letters)
        sizes.append(QSizeF(200 + 20 * (letter.unicode() - 'A'), 300));
    // Each page shows its letter, big, so the screenshot tells the pages apart.
    return TestDocuments::makePdf(
        sizes, [&letters](QPainter& painter, const QSizeF& size, int page) {
            painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
            QFont font = painter.font();
            font.setPixelSize(160);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, letters.mid(page, 1));
        });
}

QString lettersOf(const QByteArray& pdf)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    QString letters;
    for (int i = 0; document && i < document->numPages(); ++i)
        letters.append(QChar('A' + (qRound(document->page(i)->pageSizeF().width()) - 200) / 20));
    return letters;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file yields an empty array, which lettersOf turns into an empty string.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("ORMELIND_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QTest::qWait(200); // the compositor catches up with the last paint
    // Window id 0 grabs the whole screen, so the pointer's surroundings and any drag feedback
    // outside the window are captured too.
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name));
}

} // namespace

class TestThumbnailsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragInRealWindow();
};

void TestThumbnailsWindow::dragInRealWindow()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (xvfb-run with QT_QPA_PLATFORM=xcb)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs xdotool");
    // Test mode sends QStandardPaths locations to test-specific folders, so the files written
    // below do not land in the user's real ones.
    QStandardPaths::setTestModeEnabled(true);
    // Puts an in-memory store behind KeychainAccess so the app never uses a system keychain.
    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
    // The folder must exist before the original file is written into it.
    QDir().mkpath(QFileInfo(VLFaxFileManager::filePathForOriginale()).absolutePath());

    AppDelegate app;
    const QByteArray pdf = lettersPdf(QStringLiteral("ABCDE"));
    // Both files start with pages in the order ABCDE; the checks at the end expect both to be
    // rewritten in the new order.
    VLFaxFileManager::writeOriginaleFileForData(pdf);
    VLFaxFileManager::writeProcessedFaxFileForData(pdf);
    // Parented to the main window, so the document is freed with it; the buffer below is parented
    // to the document and opened before load() reads from it.
    auto* document = new QPdfDocument(static_cast<QObject*>(app.window));
    TWPDFCollectionView::setDocumentData(document, pdf);
    auto* buffer = new QBuffer(document);
    buffer->setData(pdf);
    buffer->open(QIODevice::ReadOnly);
    document->load(buffer);
    app.pdfView->setDocument(document);

    // A fixed place and size keep the window fully on the virtual screen, so the thumbnail centres
    // map to points the pointer can reach.
    app.window->move(0, 0);
    app.window->resize(1100, 860);
    app.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.window));
    TWPDFCollectionView* view = app.collectionView;
    TWPDFThumbnailModel* items = view->items();
    QTRY_COMPARE(items->rowCount(), 5);
    // Waiting for the third thumbnail's image means the drag starts over a laid-out, painted item.
    QTRY_VERIFY(!items->cachedImageAt(2).isNull());
    screenshot(QStringLiteral("thumbnails-before.png"));

    // The third thumbnail onto the first.
    const QPoint from = view->viewport()->mapToGlobal(view->visualRect(items->index(2)).center());
    // xdotool works in screen coordinates, so the viewport-relative centres are mapped to global
    // ones.
    const QPoint to = view->viewport()->mapToGlobal(view->visualRect(items->index(0)).center());
    const auto at = [](const QPoint& p) {
        return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())};
    };
    QStringList script = at(from);
    script << "mousedown"
           << "1"
           << "sleep"
           << "0.2";
    // Eight even steps spaced 0.05 s apart give the drag real motion; step 4 is the midpoint
    // between the two thumbnails.
    for (int step = 1; step <= 8; ++step)
        script << at(from + (to - from) * step / 8) << "sleep"
               << "0.05";
    // After the pause, a one-pixel move gives one more motion event over the target before button
    // 1 is released.
    script << "sleep"
           << "0.8" << at(to + QPoint(0, 1)) << "sleep"
           << "0.2"
           << "mouseup"
           << "1";
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), script);
    // While the pointer rests over the first thumbnail: the drop indicator.
    QTimer::singleShot(1400, this, [] { screenshot(QStringLiteral("thumbnails-dragging.png")); });

    // QTRY waits while running the event loop, so the drag and drop are handled while xdotool
    // runs.
    QTRY_VERIFY_WITH_TIMEOUT(xdotool.state() == QProcess::NotRunning, 15000);
    const auto order = [items] {
        QString letters;
        for (int row = 0; row < items->rowCount(); ++row)
            letters.append(QChar('A' + items->originalPageAt(row)));
        return letters;
    };
    // Dropping page C onto A's place shifts A and B down one row, giving CABDE.
    QTRY_COMPARE(order(), QStringLiteral("CABDE"));
    screenshot(QStringLiteral("thumbnails-after.png"));
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForOriginale())),
             QStringLiteral("CABDE"));
    QCOMPARE(lettersOf(readFile(VLFaxFileManager::filePathForProcessedFaxFile())),
             QStringLiteral("CABDE"));
    // Removes the files this test wrote.
    VLFaxFileManager::deleteAllTempFiles();
}

QTEST_MAIN(TestThumbnailsWindow)
#include "tst_thumbnails_window.moc"
