#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The fixed names and places of the working files, the kept copies of sent PDFs and the
// report files. Every path is computed anew at each call; no state is kept. Callable from any
// thread.
class VLFaxFileManager
{
public:
    VLFaxFileManager() = delete;

    static QString filePathForOriginale();
    static QString filePathForProcessedFaxFile();
    static QString filePathForFaxCover();
    static QString filePathForFaxAppend();
    static QString filePathForFaxMerge();
    static QString filePathForReport();
    static QString filePathForScanned();

    static QUrl fileURLForOriginale();
    static QUrl fileURLForProcessedFaxFile();
    static QUrl fileURLForFaxCover();
    static QUrl fileURLForFaxAppend();
    static QUrl fileURLForFaxMerge();
    static QUrl fileURLForScanned();

    // Atomic writes (a file beside the target, renamed onto it). The outcome is not reported;
    // the path is given either way.
    static QString writeOriginaleFileForData(const QByteArray& data);
    static QString writeProcessedFaxFileForData(const QByteArray& data);
    static QString writeFaxCoverFileForData(const QByteArray& data);
    static QString writeFaxAppendFileForData(const QByteArray& data);
    static QString writeReportFileForData(const QByteArray& data);

    // The place of a kept copy of a sent PDF, in the application support folder. Only the
    // last component of `fileName` is used, so no name can lead outside that folder.
    static QString filePathForTemporarySendFaxFile(const QString& fileName);

    // The place of a fax's report file: in the report folder of the bookmark
    // "faxReportSavePathData", or in "Documents" of the application support folder. Creates
    // the folder when missing. Only the last component of `fileName` is used.
    static QString filePathForSendFaxFile(const QString& fileName);
    static QUrl fileURLForSendFaxFile(const QString& fileName);

    static void deleteAllTempFiles();
    static void deleteFaxCoverFile();

    // Writes `data` atomically to `path`; false when that failed.
    static bool writeFileAtomically(const QString& path, const QByteArray& data);
    // The last path component of `fileName`, or an empty text for "", "." and "..".
    static QString bareFileName(const QString& fileName);
};
