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

private:
    QList<std::pair<QPointer<QWidget>, QString>> shown_;
};

// The fields as the song, carrier, type and place editors showed their
// stored record last.
extern ShownFields ShownLied;
extern ShownFields ShownCdInfo;
extern ShownFields ShownSoort;
extern ShownFields ShownPlaats;

// What a field gives a new record: nothing while the field is hidden from
// the user (it holds what another record left there), else what it holds.
QVariant NewRecordValue(const QWidget *field, const QVariant &typed);
