#pragma once

#include "core/files/VLFaxFileManager.h"

#include <QString>

#include <functional>
#include <memory>

class QPDF;
class QPDFWriter;

// Small helpers around qpdf for the render library: no qpdf exception leaves them.
namespace QpdfSupport {

// The PDF at `path`, opened with recovery on and warnings kept quiet; null with `reason` set
// when it cannot be read (no PDF, damaged beyond repair, encrypted with a password).
[[nodiscard]] std::unique_ptr<QPDF> open(const QString& path, QString* reason);

// Writes `pdf` to `path` in one step (a file beside it, renamed onto it). `configure` may set
// writer options. False with `error` and `failure` set when writing failed; `path` is then
// unchanged.
bool write(QPDF& pdf, const QString& path, QString* error,
           const std::function<void(QPDFWriter&)>& configure = {},
           VLFaxFileManager::WriteFailure* failure = nullptr);

} // namespace QpdfSupport
