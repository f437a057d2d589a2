#pragma once
// Writing the song editor's song into the songs table: a new row in add
// mode, otherwise over the row the editor was loaded from.

class FRMKlanto;

// Saves the pending song (nothing to do without LiedPending). True when it
// was stored or nothing was pending; false when it was refused, after the
// message that says why: the typing then stays in the open editor, still
// pending, for the user to correct or to drop with Esc.
bool SaveLied(FRMKlanto &w);

// Checks the required fields and the key, writes the row and offers to give
// a one-performer carrier's songs the new performer. True when written.
bool StoreLied(FRMKlanto &w);

// The question asked before every song of the carrier gets the performer.
int PerformerQuestionText();
