/*
 * Creates the song editor as a child of the window, points the shared editing hooks at the song
 * save, stepping and add-mode commands, and connects the add-mode entry, the four update buttons,
 * the filling in of times and the performer chooser to their commands. The hooks look up the main
 * window on each call, while the connections capture this window and run each command through
 * platform::guarded under the handler's name.
 */
#include "editing/song_editing_install.h"

#include "editing/add_mode.h"
#include "editing/performer_choice.h"
#include "editing/song_editor.h"
#include "editing/song_save.h"
#include "editing/song_stepping.h"
#include "editing/song_times.h"
#include "editing/update_buttons.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/ui/message_service.h"

#include <QAction>
#include <QPushButton>

void InstallSongEditing(FRMKlanto &w)
{
    auto *editor = new SongEditor(w);

    EditingHooks &hooks = editingHooks();
    hooks.saveLied = [] {
        FRMKlanto *window = MainWindow();
        // With no main window the save counts as done, so a caller goes on.
        return window ? SaveLied(*window) : true;
    };
    hooks.browseLied = [](int n) {
        if (FRMKlanto *window = MainWindow())
            BrowseLied(*window, n);
    };
    hooks.toevoegenClick = [] {
        if (FRMKlanto *window = MainWindow())
            Toevoegen_Click(*window);
    };

    // The menu entry flips its own check mark before it reports the click;
    // the command decides the mark itself, after saving under the old one.
    QObject::disconnect(w.Toevoegen, &QAction::triggered, &w, nullptr);
    QObject::connect(w.Toevoegen, &QAction::triggered, editor, [&w] {
        w.Toevoegen->setChecked(!w.Toevoegen->isChecked());
        platform::guarded([&w] { Toevoegen_Click(w); }, QStringLiteral("Toevoegen_Click"));
    });

    // Each button passes its own index, captured by value.
    for (int i = 0; i < 4; ++i)
        QObject::connect(w.Upgrade[i], &QPushButton::clicked, editor, [&w, i] {
            platform::guarded([&w, i] { Upgrade_Click(w, i); }, QStringLiteral("Upgrade_Click"));
        });
    QObject::connect(w.VulTijdenIn, &QAction::triggered, editor, [&w] {
        platform::guarded([&w] { VulTijdenIn_Click(w); }, QStringLiteral("VulTijdenIn_Click"));
    });
    QObject::connect(w.SelectUitvoerders, &QAction::toggled, editor, [](bool on) {
        if (!on)
            platform::guarded([] { UnloadKiesUitvoerder(); }, QStringLiteral("SelectUitvoerders_Click"));
    });
}
