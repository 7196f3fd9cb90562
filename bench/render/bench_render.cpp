// Times the fax-look rendering over a list of PDFs, one document at a time.
//
//   bench_render [--threads N] [--type T] [--index I] FILE[:PAGES]...
//   bench_render --cut DIR FILE:PAGES...     (writes the cut documents to DIR and stops)
//
// FILE:PAGES renders only the first PAGES pages (cut with qpdf before timing). One line per
// document: name, pages, milliseconds, milliseconds per page, output bytes, bytes per page;
// then the process's peak resident memory. The working files go to a temporary folder.
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"

#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

QByteArray firstPages(const QString& path, int count)
{
    QPDF source;
    source.setSuppressWarnings(true);
    source.processFile(QFile::encodeName(path).constData());
    QPDF out;
    out.emptyPDF();
    QPDFPageDocumentHelper pages(out);
    int added = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(source).getAllPages()) {
        if (added++ == count)
            break;
        pages.addPage(page, false);
    }
    QPDFWriter writer(out);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      qsizetype(buffer->getSize()));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path()));
    QCoreApplication app(argc, argv);

    int threads = 0;
    qint64 type = 0;
    qint64 index = 2;
    QString cutFolder;
    QStringList specs;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--threads") && i + 1 < args.size())
            threads = args[++i].toInt();
        else if (args[i] == QLatin1String("--type") && i + 1 < args.size())
            type = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--cut") && i + 1 < args.size())
            cutFolder = args[++i];
        else if (args[i] == QLatin1String("--index") && i + 1 < args.size())
            index = args[++i].toLongLong();
        else
            specs.append(args[i]);
    }
    VLPDFGenerator::setMaximumRenderThreads(threads);
    QDir().mkpath(scratch.path() + QStringLiteral("/Ormelind"));

    for (const QString& spec : specs) {
        const int colon = spec.lastIndexOf(QLatin1Char(':'));
        const bool cut = colon > 0 && spec.mid(colon + 1).toInt() > 0;
        const QString path = cut ? spec.left(colon) : spec;
        QByteArray data;
        try {
            data = cut ? firstPages(path, spec.mid(colon + 1).toInt()) : [&] {
                QFile file(path);
                return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            }();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), e.what());
            continue;
        }
        if (!cutFolder.isEmpty()) {
            QFile out(cutFolder + QLatin1Char('/') + QFileInfo(path).fileName());
            if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
            continue;
        }
        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<Poppler::Document> result =
            VLPDFGenerator::generatePDFWithData(data, QString(), type, index);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const int pages = result ? result->numPages() : 0;
        const qint64 bytes = QFileInfo(VLFaxFileManager::filePathForProcessedFaxFile()).size();
        std::printf("%s\t%d\t%.1f\t%.2f\t%lld\t%.0f\n", qPrintable(QFileInfo(path).fileName()),
                    pages, ms, pages ? ms / pages : 0.0, static_cast<long long>(bytes),
                    pages ? double(bytes) / pages : 0.0);
        std::fflush(stdout);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak-rss-kib\t%ld\n", usage.ru_maxrss);
    return 0;
}
