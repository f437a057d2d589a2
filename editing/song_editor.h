#pragma once
// The song editor on the songs page: its boxes' changes and keys, leaving
// the title box, the time picker, and the performer suggestion list.

#include <QObject>
#include <QStringList>
#include <QTime>
#include <QVariant>

namespace dao {
class Recordset;
}

class FRMKlanto;
class QLineEdit;
class QTimeEdit;

// While one is alive the program is filling the song fields itself: the
// change handling runs as for typing, but no suggestion list is shown.
class SongFieldsFill {
public:
    SongFieldsFill();
    ~SongFieldsFill();
    SongFieldsFill(const SongFieldsFill &) = delete;
    SongFieldsFill &operator=(const SongFieldsFill &) = delete;
    static bool active();
};

// The time picker's value as the catalogue stores it (0 for no time), and
// a stored value put into it (no value: 0).
double TijdValue(const QTimeEdit *picker);
void SetTijd(QTimeEdit *picker, const QVariant &stored);

// What the fields showed once a stored song was put into them. A field that
// still shows it was not changed by the user, and the song's stored value
// is kept whatever the field could show of it (an hour beyond the picker's
// range, a missing performer).
void NoteSongShown(const FRMKlanto &w);
bool SongBoxAsShown(const FRMKlanto &w, int index);
bool SongTimeAsShown(const FRMKlanto &w);
// The stored song under the cursor into the fields, every field (a missing
// value shows as an empty box, no time as 0), noted as shown.
void ShowStoredSong(FRMKlanto &w, const dao::Recordset &songs, bool boxes);

// Whether the add mode is on.
bool AddMode(const FRMKlanto &w);

class SongEditor final : public QObject {
    Q_OBJECT

public:
    explicit SongEditor(FRMKlanto &window);

    void T1_Change(int index);
    void dtpTijd_Change();
    void T1_GotFocus(int index);
    // The character the box takes (0: dropped); Esc takes the typing back.
    int T1_KeyPress(int index, int key);
    // PageUp and PageDown save and step, Down enters the suggestions. False
    // when the song's save refused it: nothing stepped, the editor open.
    bool T1_KeyUp(int index, int key, int shift);
    void T1_LostFocus(int index);
    void lstKiesUitvoerder_DblClick();
    void lstKiesUitvoerder_KeyPress(int key);

    // Esc in a box: the stored song of the current key back in the fields.
    void RestoreStoredSong();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int indexOf(const QObject *box) const;

    FRMKlanto &w_;
};

// The editor of the window (nullptr before InstallSongEditing).
SongEditor *songEditor(const FRMKlanto &window);
