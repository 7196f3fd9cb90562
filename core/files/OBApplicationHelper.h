#pragma once

#include <QString>

class OBApplicationHelper
{
public:
    OBApplicationHelper() = delete;

    // The application's bundle name, "Ormelind".
    static QString applicationBundleName();
    // The user's data folder (first entry of the generic data locations, normally
    // $XDG_DATA_HOME) joined with the bundle name; empty when the system names no such folder.
    // Never created here.
    static QString applicationSupportFolder();
    // Makes that folder (0700, as are any parents made with it) or gives it 0700 where it was
    // there already; false when there is none afterwards or the system names none.
    static bool makeApplicationSupportFolder();
};
