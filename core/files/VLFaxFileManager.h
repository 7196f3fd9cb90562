#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QFileDevice;

// The fixed names and places of the working files, the kept copies of sent PDFs and the
// report files. Every path is computed anew at each call; no state is kept. Callable from any
// thread.
class VLFaxFileManager
{
public:
    VLFaxFileManager() = delete;

    // Why a file could not be written. A failed write never leaves a shortened file under
    // the target's name: the target keeps its previous content, or stays absent.
    enum class WriteFailure
    {
        None,
        DiskFull, // no space left on the disk, or the user's quota is used up
        Other,
    };

    static QString filePathForOriginale();
    static QString filePathForProcessedFaxFile();
    static QString filePathForFaxCover();
    static QString filePathForFaxAppend();
    static QString filePathForFaxMerge();
    static QString filePathForReport();
    // The scratch file of a report's join, apart from "_merge.pdf" of the working document's.
    static QString filePathForReportJoin();
    static QString filePathForScanned();

    static QUrl fileURLForOriginale();
    static QUrl fileURLForProcessedFaxFile();
    static QUrl fileURLForFaxCover();
    static QUrl fileURLForFaxAppend();
    static QUrl fileURLForFaxMerge();
    static QUrl fileURLForScanned();

    // Atomic writes (a file beside the target, renamed onto it). The path is given either way;
    // `failure`, when given, tells whether and why the write failed.
    static QString writeOriginaleFileForData(const QByteArray& data,
                                             WriteFailure* failure = nullptr);
    static QString writeProcessedFaxFileForData(const QByteArray& data,
                                                WriteFailure* failure = nullptr);
    static QString writeFaxCoverFileForData(const QByteArray& data,
                                            WriteFailure* failure = nullptr);
    static QString writeFaxAppendFileForData(const QByteArray& data,
                                             WriteFailure* failure = nullptr);
    static QString writeReportFileForData(const QByteArray& data, WriteFailure* failure = nullptr);

    // The place of a kept copy of a sent PDF, in the application support folder. Only the
    // last component of `fileName` is used, so no name can lead outside that folder.
    static QString filePathForTemporarySendFaxFile(const QString& fileName);

    // `fileName` (a bare name "NAME.pdf" of a kept copy and report file) when it is free,
    // else the first free "NAME-2.pdf", "NAME-3.pdf", ... A name is taken when a kept copy of
    // that name exists, a report file of that name exists in the report place, or `isTaken`
    // (a check of the history's records) says so.
    static QString uniqueSendFaxFileName(const QString& fileName,
                                         const std::function<bool(const QString&)>& isTaken = {});

    // The place of a fax's report file: in the report folder of the bookmark
    // "faxReportSavePathData", or in "Documents" of the application support folder. Creates
    // the folder when missing. Only the last component of `fileName` is used.
    static QString filePathForSendFaxFile(const QString& fileName);
    static QUrl fileURLForSendFaxFile(const QString& fileName);

    static void deleteAllTempFiles();
    static void deleteFaxCoverFile();

    // Writes `data` atomically to `path`: every byte is on the disk before the file takes the
    // name. False when that failed, with `failure` and `error` (a description) set where given;
    // `path` then keeps its previous content.
    static bool writeFileAtomically(const QString& path, const QByteArray& data,
                                    WriteFailure* failure = nullptr, QString* error = nullptr);
    // Moves `source` onto `destination` in one step: the destination has its old content or the
    // new one, never none. Across file systems the content is written beside the destination
    // first. False with `failure` and `error` set where given; the source then stays.
    static bool replaceFile(const QString& source, const QString& destination,
                            WriteFailure* failure = nullptr, QString* error = nullptr);
    // Whether `path` lies in the application support folder, whose files only their owner may
    // read (0600): working files, kept copies, reports in its "Documents". Elsewhere (a report
    // folder the user chose) files get the user's usual mode.
    [[nodiscard]] static bool isPrivatePlace(const QString& path);
    // Gives the file that `file` has open for `path` the mode 0600 when `path` is a private
    // place; every writer into the application support folder calls it before writing.
    static void restrictWhenPrivate(QFileDevice& file, const QString& path);
    // The failure that the error number `code` of a failed write stands for.
    [[nodiscard]] static WriteFailure writeFailureForError(int code);

    // Removes what writes cut short by a kill or a power cut left behind: the files a write
    // fills beside its target before renaming them onto it (in the application support folder
    // and in the report places) and the render spool files of this user. They may hold the
    // user's documents. Called at start-up, before anything is written.
    static void removeLeftoverTemporaryFiles();
    // The last path component of `fileName`, or an empty text for "", "." and "..".
    static QString bareFileName(const QString& fileName);
};
