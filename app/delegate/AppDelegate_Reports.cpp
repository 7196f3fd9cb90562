// The report window and the report files.
#include "app/delegate/AppDelegate.h"

void AppDelegate::connectReportActions()
{
}
