#pragma once

#include "core/store/VLPredicate.h"

#include <QList>
#include <QString>
#include <QStringList>

struct VLSortDescriptor
{
    QString key;
    bool ascending = true;
};

// What to fetch: the records of one entity that satisfy the predicate, in the order of the sort
// descriptors (absent values first when ascending; ties in insertion order), at most fetchLimit
// of them (0: no limit). Unsaved insertions, changes and deletions of the context count.
// relationshipKeyPathsForPrefetching names relationships to load together with the records
// (for example "connections" of "Fax"), so that reading them later costs no query per record.
struct VLFetchRequest
{
    QString entityName;
    VLPredicate predicate;
    QList<VLSortDescriptor> sortDescriptors;
    int fetchLimit = 0;
    QStringList relationshipKeyPathsForPrefetching;

    VLFetchRequest() = default;
    explicit VLFetchRequest(QString entity) : entityName(std::move(entity)) {}
};
