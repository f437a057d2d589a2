#pragma once
// The catalogue is opened shared: another program may change or delete a
// record while an editor holds it. A save tells the user so before it writes,
// and the user decides; nothing is written over unseen.

#include <QString>
#include <QVariantMap>

namespace dao {
class Recordset;
}

namespace editing {

enum class Meanwhile {
    Store, // Yes: write the editor's record (over the stored one, or anew)
    Show,  // No: the stored record into the editor (none when deleted), nothing written
    GoOn,  // Cancel: nothing written, the editor keeps what was typed
};

// Whether the row the editor loaded is the record with these key values
// (text compared as the catalogue compares it).
bool LoadedFor(const QVariantMap &loaded, const QVariantMap &key);

// Whether the cursor's row differs from the row the editor loaded (false
// while the editor loaded none).
bool ChangedSince(const QVariantMap &loaded, const dao::Recordset &cursor);

// Whether another program changed, since the editor loaded the row, a
// column the user changed too (mine: column and the user's value), to
// another value than the user's. Only then is the user asked; a column the
// user left is not written, and another program's change to it stays.
bool Clash(const QVariantMap &loaded, const dao::Recordset &cursor, const QVariantMap &mine);

// The question for a record changed or deleted meanwhile; name says which
// record it is.
Meanwhile AskChangedMeanwhile(const QString &name);
Meanwhile AskDeletedMeanwhile(const QString &name);

} // namespace editing
