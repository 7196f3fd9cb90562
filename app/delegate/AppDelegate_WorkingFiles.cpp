// Failed writes of the working document, told to the user.
#include "app/delegate/AppDelegate.h"

#include "app/base/AppStrings.h"

#include <QMainWindow>
#include <QMessageBox>

void AppDelegate::showWriteFailure(VLFaxFileManager::WriteFailure failure)
{
    if (failure == VLFaxFileManager::WriteFailure::None)
        return;
    // One sheet at a time: a second failure while it shows only updates its text.
    auto* sheet = window->findChild<QMessageBox*>(QStringLiteral("writeFailureSheet"),
                                                  Qt::FindDirectChildrenOnly);
    if (!sheet) {
        sheet = new QMessageBox(window);
        sheet->setObjectName(QStringLiteral("writeFailureSheet"));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setIcon(QMessageBox::Warning);
        sheet->setTextFormat(Qt::PlainText);
        sheet->setStandardButtons(QMessageBox::Ok);
    }
    sheet->setText(AppStrings::localized("write_error_header"));
    sheet->setInformativeText(AppStrings::localized(
        failure == VLFaxFileManager::WriteFailure::DiskFull ? "write_error_disk_full"
                                                            : "write_error_other"));
    sheet->open();
    // In front of its window, also where no window manager keeps it there.
    sheet->raise();
    sheet->activateWindow();
}
