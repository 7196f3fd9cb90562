// Print jobs that the CUPS backend delivered into the user's runtime folder
// ("<runtime>/ormelind-print/job-*.pdf"). A copy stays there until Ormelind has taken it in;
// copies delivered while Ormelind did not run or did not answer are taken at its next start.
#pragma once

#include <QString>
#include <QStringList>

namespace PrintDeliveries {

// The delivery folder; empty where the session has no runtime folder.
QString folder();

// Whether the path names a delivered job (in the delivery folder, named as the backend names).
bool isDelivery(const QString& path);

// The delivered jobs not yet taken, oldest first.
QStringList pending();

// The job's title that a delivered copy's name carries ("job-N-XXXXXX-TITLE.pdf"); empty
// for other paths and copies of jobs without a title.
QString jobTitle(const QString& path);

// Removes a delivered job's copy once it has been taken in; other paths are left alone.
void taken(const QString& path);

} // namespace PrintDeliveries
