#pragma once

#include <QString>

class QDir;
class QUrl;
class QWidget;

// What the windows tell the user when something did not go as asked: texts of the
// application's catalog, and the sheets that carry them.
namespace UserNotices {

// The page view's notice for a document that gave no pages: the file is empty, is not a PDF,
// or is a PDF without pages.
[[nodiscard]] QString noPagesNotice(const QString& documentFile);

// Opens `url` with the desktop's program for it. When the desktop has none, a sheet on
// `parent` says so (with where the file or address is, so the user can open it another way).
// Returns whether a program was started.
bool openOrSay(const QUrl& url, QWidget* parent);

// The main window's title: the document's file name before the application's name, or the
// application's name alone without a document.
[[nodiscard]] QString mainWindowTitle(const QString& documentName);

// A file name in `folder` that no file has yet: `name` itself, else "<stem> 2.<suffix>",
// "<stem> 3.<suffix>", ...
[[nodiscard]] QString freeFileName(const QDir& folder, const QString& name);

// The progress line of a send: with more than one recipient, which one of how many.
[[nodiscard]] QString recipientProgress(const QString& title, int index, int count);

// A sheet on `parent` with `text` and, under it, `detail`; it closes itself.
void tell(QWidget* parent, const QString& text, const QString& detail);

} // namespace UserNotices
