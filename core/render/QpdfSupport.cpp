#include "core/render/QpdfSupport.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QSaveFile>

#include <exception>

namespace {

// The end of qpdf's output chain: the bytes go into a QSaveFile.
class SaveFilePipeline : public Pipeline
{
public:
    explicit SaveFilePipeline(QSaveFile& file) : Pipeline("save file", nullptr), m_file(file) {}

    void write(unsigned char const* data, size_t length) override
    {
        if (m_file.write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
            m_failed = true;
    }
    void finish() override {}

    [[nodiscard]] bool failed() const { return m_failed; }

private:
    QSaveFile& m_file;
    bool m_failed = false;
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
           const std::function<void(QPDFWriter&)>& configure)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    SaveFilePipeline pipeline(file);
    try {
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&pipeline);
        if (configure)
            configure(writer);
        writer.write();
    } catch (const std::exception& e) {
        file.cancelWriting();
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    if (pipeline.failed()) {
        file.cancelWriting();
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace QpdfSupport
