// Page thumbnails and page moves.
#include "app/delegate/AppDelegate.h"

void AppDelegate::connectThumbnailActions()
{
}
