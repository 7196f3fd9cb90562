/*
 * Gives the application's settings store, the standard user defaults, with no shared suite.
 */
#pragma once

#include "platform/UserDefaults.h"

#include <QString>

class OBUserDefaults
{
public:
    OBUserDefaults() = delete;

    static UserDefaults& userDefaults() { return UserDefaults::standardUserDefaults(); }
    // No shared suite is used.
    static QString appGroupSuiteName() { return {}; }
};
