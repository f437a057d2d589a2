#pragma once
// The catalogue file: four tables (songs Klanto, carriers CdInfo, carrier
// types Types, storage places Plaatsen), eleven indexes, three relations and
// the display properties of the two Boolean fields.

#include "platform/db/dao.h"

#include <QString>
#include <QStringList>

// Replaces any file of that name by a new, empty catalogue (closed afterwards).
// The texts of the Boolean fields' value lists are those of the current
// language. Failures (dao::Error) go to the caller; what was made stays.
void CreateCatalogus(const QString &path);
// The same, but never over a file: a file of that name, also one that
// appears meanwhile, stays as it is (dao::err::DatabaseExists).
void CreateNewCatalogus(const QString &path);

// Add whatever of the indexes or relations is missing; a step that fails
// (table missing, name in use, data that forbids it) is passed over, and an
// existing index or relation of the same name stays as it is. failures, when
// given, receives the layer's text of every step that failed for a reason
// other than an index of that name being there already.
void CreateIndexes(dao::Database &db, QStringList *failures = nullptr);
void CreateRelations(dao::Database &db);

// The fourteen display properties that make a database tool show a Boolean
// field as a two-entry combo box. Failures go to the caller.
void SetJaNeeVeldEigenschappen(dao::Database &db, const QString &table, const QString &field,
                               const QString &falseText, const QString &trueText);
