#pragma once
// The disc lookup's own dialogs: the chooser among several matches, the
// disc editor (view, edit, new; it may ask for a submission) and the
// server settings. Tests answer the first two through hooks.

#include "platform/cddb/client.h"

#include <functional>
#include <optional>

class QWidget;

namespace cdlookup {

// The index of the chosen match, or nullopt.
std::optional<int> ChooseMatch(const QList<cddb::Match> &matches, QWidget *owner);
using MatchChooser = std::function<std::optional<int>(const QList<cddb::Match> &)>;
void setMatchChooser(MatchChooser chooser); // nullptr: the dialog

enum EditorMode { EditorView = 1, EditorEdit = 2, EditorNew = 8 };
inline constexpr int kSubmitFlag = 256;

// Shows record (category: its lookup category) in the editor; in Edit and
// New the user may change it. OK and Submit leave the edits in record (and
// category), Cancel leaves both as they were. Returns flags: kSubmitFlag
// when the user asked to submit it, which the editor refuses while entries
// are unfilled.
int EditDisc(cddb::DiscRecord &record, QString &category, int mode, QWidget *owner);
using DiscEditorAnswerer = std::function<int(cddb::DiscRecord &, QString &, int)>;
void setDiscEditorAnswerer(DiscEditorAnswerer answerer); // nullptr: the dialog

// What a submission still lacks, one line each, for a message box.
QString UnfilledMessage(const cddb::Unfilled &unfilled);

// The server settings; true when the user changed them.
bool EditLookupSettings(QWidget *owner);

} // namespace cdlookup
