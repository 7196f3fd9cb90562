/*
 * Opens and writes PDFs through qpdf, turning any std::exception it throws into a null or false
 * result with a message. write() sends the writer's output through SaveFilePipeline into a
 * QSaveFile, so the bytes go to a file beside the target and only commit() renames it onto `path`.
 * Every failure before that cancels the save file instead. The pipeline keeps the first failed
 * write and its errno, and write() checks them together with flush() before committing.
 */
#include "core/render/QpdfSupport.h"

#include "core/files/VLFaxFileManager.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <exception>

namespace {

// The end of qpdf's output chain: the bytes go into a QSaveFile.
class SaveFilePipeline : public Pipeline
{
public:
    // No next stage is given: this pipeline is the last in the chain and passes nothing on.
    explicit SaveFilePipeline(QSaveFile& file) : Pipeline("save file", nullptr), m_file(file) {}

    void write(unsigned char const* data, size_t length) override
    {
        // After the first short write, later bytes are dropped, so the recorded error code stays
        // the one from the first failure.
        if (m_failed)
            return;
        // Cleared first, so the errno read after a short write comes from this write and not from
        // an earlier call.
        errno = 0;
        if (m_file.write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) {
            m_failed = true;
            m_errorCode = errno;
        }
    }
    void finish() override {}

    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] int errorCode() const { return m_errorCode; }

private:
    QSaveFile& m_file;
    bool m_failed = false;
    int m_errorCode = 0;
};

} // namespace

namespace QpdfSupport {

std::unique_ptr<QPDF> open(const QString& path, QString* reason)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(true);
    try {
        pdf->processFile(QFile::encodeName(path).constData());
        pdf->getAllPages(); // reads the page tree now, so later calls cannot fail on it
    } catch (const std::exception& e) {
        if (reason)
            *reason = QString::fromLocal8Bit(e.what());
        return nullptr;
    }
    return pdf;
}

bool write(QPDF& pdf, const QString& path, QString* error,
           const std::function<void(QPDFWriter&)>& configure,
           VLFaxFileManager::WriteFailure* failure)
{
    if (failure)
        *failure = VLFaxFileManager::WriteFailure::None;
    QSaveFile file(path);
    // Cleared so that writeFailureForError sees the errno left by open() alone.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        if (failure)
            *failure = VLFaxFileManager::writeFailureForError(errno);
        if (error)
            *error = file.errorString();
        return false;
    }
    // Called on the open save file, before qpdf writes any byte into it.
    VLFaxFileManager::restrictWhenPrivate(file, path);
    SaveFilePipeline pipeline(file);
    try {
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&pipeline);
        if (configure)
            configure(writer);
        writer.write();
    } catch (const std::exception& e) {
        // Throws away the file beside the target; `path` keeps its old content.
        file.cancelWriting();
        if (failure)
            *failure = VLFaxFileManager::WriteFailure::Other;
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    // A write that only filled Qt's buffer fails in flush(); Qt 6.4's commit() would not notice
    // and would rename the short file onto the target.
    errno = 0;
    // pipeline.failed() is checked first because a short write to Qt's buffer may show up only
    // here.
    if (pipeline.failed() || !file.flush()) {
        // The pipeline's own code is preferred, since flush() may already have changed errno by
        // the time it is read.
        const int code = pipeline.failed() ? pipeline.errorCode() : errno;
        const QString description = file.errorString();
        file.cancelWriting();
        if (failure)
            *failure = VLFaxFileManager::writeFailureForError(code);
        if (error)
            *error = description;
        return false;
    }
    // commit() renames the finished file onto `path`; on failure errno and errorString() describe
    // the rename.
    if (!file.commit()) {
        if (failure)
            *failure = VLFaxFileManager::writeFailureForError(errno);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace QpdfSupport
