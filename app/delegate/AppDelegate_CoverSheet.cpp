// The cover-sheet editor.
#include "app/delegate/AppDelegate.h"

void AppDelegate::connectCoverSheetActions()
{
}
