// The send workflow and its outcome messages.
#include "app/delegate/AppDelegate.h"

void AppDelegate::connectSendActions()
{
}
