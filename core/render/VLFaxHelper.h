#pragma once

#include <QString>

class VLFaxHelper
{
public:
    VLFaxHelper() = delete;

    // "<date and time>    <faxID>     <faxHeader>": the current date (medium) and time (short)
    // in the user's locale, then the defaults "faxID" and "faxHeader" (absent counts as empty).
    [[nodiscard]] static QString pageHeader();
};
