// Times the fax-look rendering over a list of PDFs, one document at a time.
//
// clang-format off
//   bench_render [--threads N] [--pages-per-worker P] [--type T] [--index I] [--warm] FILE[:PAGES]...
//   bench_render --cut DIR FILE:PAGES...     (writes the cut documents to DIR and stops)
//   bench_render --join OUT FILE:PAGES...    (writes the cut documents joined into OUT)
// clang-format on
//
// FILE:PAGES renders only the first PAGES pages (cut with qpdf before timing). One line per
// document: name, pages, milliseconds, milliseconds per page, output bytes, bytes per page;
// then the process's peak resident memory and its resident memory after the last rendering.
// --pages-per-worker P adds a render worker per P pages (the application's rule unless given), to
// weigh wall time against processor time.
// --warm renders every document once, untimed, before the timed pass: the case of the
// application, whose process has rendered before. The working files go to a temporary folder.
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
#include <unistd.h>

namespace {

// The first `count` pages of each (path, count), in order, as one PDF.
QByteArray firstPages(const QList<QPair<QString, int>>& parts)
{
    std::vector<std::unique_ptr<QPDF>> sources; // read while the result is written
    QPDF out;
    out.emptyPDF();
    QPDFPageDocumentHelper pages(out);
    for (const auto& [path, count] : parts) {
        sources.push_back(std::make_unique<QPDF>());
        QPDF& source = *sources.back();
        source.setSuppressWarnings(true);
        source.processFile(QFile::encodeName(path).constData());
        int added = 0;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(source).getAllPages()) {
            if (added++ == count)
                break;
            pages.addPage(page, false);
        }
    }
    QPDFWriter writer(out);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      qsizetype(buffer->getSize()));
}

// Resident memory now, from /proc/self/statm.
long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path()));
    QCoreApplication app(argc, argv);

    int threads = 0;
    int pagesPerWorker = 0;
    bool warm = false;
    qint64 type = 0;
    qint64 index = 2;
    QString cutFolder;
    QString joinFile;
    QStringList specs;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--threads") && i + 1 < args.size())
            threads = args[++i].toInt();
        else if (args[i] == QLatin1String("--type") && i + 1 < args.size())
            type = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--cut") && i + 1 < args.size())
            cutFolder = args[++i];
        else if (args[i] == QLatin1String("--join") && i + 1 < args.size())
            joinFile = args[++i];
        else if (args[i] == QLatin1String("--index") && i + 1 < args.size())
            index = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--pages-per-worker") && i + 1 < args.size())
            pagesPerWorker = args[++i].toInt();
        else if (args[i] == QLatin1String("--warm"))
            warm = true;
        else
            specs.append(args[i]);
    }
    VLPDFGenerator::setMaximumRenderThreads(threads);
    VLPDFGenerator::setPagesPerWorker(pagesPerWorker);
    QDir().mkpath(scratch.path() + QStringLiteral("/Ormelind"));

    if (!joinFile.isEmpty()) {
        QList<QPair<QString, int>> parts;
        for (const QString& spec : std::as_const(specs)) {
            const int colon = spec.lastIndexOf(QLatin1Char(':'));
            parts.append({spec.left(colon), spec.mid(colon + 1).toInt()});
        }
        QFile out(joinFile);
        try {
            const QByteArray data = firstPages(parts);
            if (out.open(QIODevice::WriteOnly) && out.write(data) == data.size())
                return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        std::fprintf(stderr, "cannot write %s\n", qPrintable(joinFile));
        return 1;
    }

    QList<QPair<QString, QByteArray>> documents;
    for (const QString& spec : specs) {
        const int colon = spec.lastIndexOf(QLatin1Char(':'));
        const bool cut = colon > 0 && spec.mid(colon + 1).toInt() > 0;
        const QString path = cut ? spec.left(colon) : spec;
        QByteArray data;
        try {
            data = cut ? firstPages({{path, spec.mid(colon + 1).toInt()}}) : [&] {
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
        documents.append({QFileInfo(path).fileName(), data});
    }
    if (!cutFolder.isEmpty())
        return 0;

    // The process with its documents read, before any rendering: what a rendering keeps
    // afterwards is the difference to rss-after.
    const long residentBefore = residentKiB();
    if (warm) {
        for (const auto& [name, data] : std::as_const(documents))
            VLPDFGenerator::generatePDFWithData(data, QString(), type, index);
    }
    for (const auto& [name, data] : std::as_const(documents)) {
        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<Poppler::Document> result =
            VLPDFGenerator::generatePDFWithData(data, QString(), type, index);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const int pages = result ? result->numPages() : 0;
        const qint64 bytes = QFileInfo(VLFaxFileManager::filePathForProcessedFaxFile()).size();
        std::printf("%s\t%d\t%.1f\t%.2f\t%lld\t%.0f\n", qPrintable(name), pages, ms,
                    pages ? ms / pages : 0.0, static_cast<long long>(bytes),
                    pages ? double(bytes) / pages : 0.0);
        std::fflush(stdout);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak-rss-kib\t%ld\n", usage.ru_maxrss);
    std::printf("rss-before-kib\t%ld\n", residentBefore);
    std::printf("rss-after-kib\t%ld\n", residentKiB());
    return 0;
}
