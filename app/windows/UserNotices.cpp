/*
 * Builds the texts that tell the user why something did not go as asked, taking each from the
 * application's catalog, and shows them in message sheets that delete themselves. openOrSay()
 * falls back to tell() when the desktop starts no program.
 */
#include "app/windows/UserNotices.h"

#include "app/base/AppStrings.h"
#include "platform/workspace/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

QString UserNotices::noPagesNotice(const QString& documentFile)
{
    QFile file(documentFile);
    // A file that cannot be opened and a file of zero bytes both get the "empty" notice.
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return AppStrings::localized("document_empty");
    // A PDF may have bytes before its header; readers look at the first kilobyte for it.
    if (!file.read(1024).contains("%PDF-"))
        return AppStrings::localized("document_not_pdf");
    // A PDF header was found, so the file is a PDF and only its pages can be missing.
    return AppStrings::localized("document_no_pages");
}

bool UserNotices::openOrSay(const QUrl& url, QWidget* parent)
{
    if (Workspace::openURL(url))
        return true;
    // Local files are shown as native paths (backslashes on Windows); other addresses in display
    // form.
    const QString where =
        url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toDisplayString();
    tell(parent, AppStrings::localized("open_no_program").arg(where),
         AppStrings::localized(url.isLocalFile() ? "open_no_program_file_detail"
                                                 : "open_no_program_link_detail"));
    return false;
}

QString UserNotices::mainWindowTitle(const QString& documentName)
{
    const QString application = QStringLiteral("Ormelind");
    if (documentName.isEmpty())
        return application;
    return QStringLiteral("%1 – %2").arg(documentName, application);
}

QString UserNotices::freeFileName(const QDir& folder, const QString& name)
{
    // The name is answered unchanged while nothing of that name is in the folder.
    if (!QFileInfo::exists(folder.filePath(name)))
        return name;
    const QFileInfo info(name);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // No upper bound: with "fax.pdf" and "fax 2.pdf" taken the answer is "fax 3.pdf";
    // completeBaseName() keeps inner dots ("a.b.pdf" gives "a.b 2.pdf"), and a name without suffix
    // gives "notes 2".
    for (int number = 2;; ++number) {
        const QString candidate = QStringLiteral("%1 %2%3").arg(stem).arg(number).arg(suffix);
        if (!QFileInfo::exists(folder.filePath(candidate)))
            return candidate;
    }
}

QString UserNotices::recipientProgress(const QString& title, int index, int count)
{
    // A single recipient, or an index below 1, leaves the title as it is; index 2 of 3 appends the
    // catalog's "2 of 3" text in parentheses.
    if (count < 2 || index < 1)
        return title;
    const QString which = AppStrings::localized("recipient_of").arg(index).arg(count);
    return title.isEmpty() ? which : QStringLiteral("%1 (%2)").arg(title, which);
}

void UserNotices::tell(QWidget* parent, const QString& text, const QString& detail)
{
    auto* sheet = new QMessageBox(parent);
    sheet->setObjectName(QStringLiteral("noticeSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->setIcon(QMessageBox::Information);
    // Plain text, so a path holding "<" or "&" is shown as typed.
    sheet->setTextFormat(Qt::PlainText);
    sheet->setText(text);
    sheet->setInformativeText(detail);
    sheet->setStandardButtons(QMessageBox::Ok);
    // open() returns at once, so tell() never waits for the user.
    sheet->open();
}
