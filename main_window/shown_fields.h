#pragma once
// What an editor's fields showed when a stored record was last put into
// them. A field that still shows it was left alone by the user, and the
// record's stored value is written back as it was (no value stays none, a
// date beyond the picker's range or a price of more decimals than the box
// shows stays as stored); only what the user changed meets the editor's
// rules. One note per editor, taken wherever its fields are filled from the
// table and again after each write.

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <initializer_list>
#include <utility>

class ShownFields {
public:
    // What each of the fields shows now; fields noted before are forgotten.
    void note(std::initializer_list<QWidget *> fields);
    void forget() { shown_.clear(); }
    // Whether the field shows what it showed when noted; false for a field
    // not noted.
    bool asShown(const QWidget *field) const;
    // What the field gives the record the editor holds: the stored value
    // while that record is the one the editor loaded (loaded) and the field
    // shows it as noted; otherwise what the user gave it (typed).
    QVariant value(const QWidget *field, bool loaded, const QVariant &stored, const QVariant &typed) const;
    // Adds the column to changes with what the user gave its field, when the
    // user changed that field since the note. A field left as noted is not
    // written: the record keeps what is stored now, also what another
    // program stored meanwhile.
    void changed(QVariantMap &changes, const QWidget *field, const QString &column, const QVariant &typed) const;

private:
    QList<std::pair<QPointer<QWidget>, QString>> shown_;
};

// The fields as the song, carrier, type and place editors showed their
// stored record last.
extern ShownFields ShownLied;
extern ShownFields ShownCdInfo;
extern ShownFields ShownSoort;
extern ShownFields ShownPlaats;

// The record a list row names is no longer stored so (another program
// deleted it, or changed the key the row shows): the user is told, by the
// name the row shows. The double-click opens nothing then, and the editor
// forgets what it loaded before, so that nothing typed afterwards can be
// written into a record the user did not open.
void TellRecordGone(const QString &name);

class QComboBox;
// The record number of the entry a choice list shows chosen, when its text
// is that entry's as listed or as shown without outer blanks (entries whose
// names read alike are told apart by it); invalid when the user typed
// something else or nothing is chosen: the typed name is looked up then.
QVariant ChosenEntry(const QComboBox *box);

// What a field gives a new record: nothing while the field is hidden from
// the user (it holds what another record left there), else what it holds.
QVariant NewRecordValue(const QWidget *field, const QVariant &typed);
