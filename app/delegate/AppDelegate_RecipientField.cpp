// The recipient field's delegate side: live search over the address-book mirror, tokens.
#include "app/delegate/AppDelegate.h"

#include "app/views/TokenSearchField.h"

void AppDelegate::connectRecipientFieldActions()
{
}

void AppDelegate::setupPhoneTokens()
{
    _isBound = true;
    O_callNumberTextField->setObjectValue({});
}
