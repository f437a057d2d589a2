#pragma once
// What the catalogue routines need of the main window. The main window
// registers itself; without a registered window these calls do nothing, so
// the catalogue works (and is tested) without any window.

#include <QString>

enum class AlfabetBoom {
    Performers, // TreePerformer
    Songs,      // TreeSongs
};

class CatalogueWindow {
public:
    virtual ~CatalogueWindow() = default;
    // Rebuilds one alphabet tree with the given root text (VulAlfabetBoom).
    virtual void vulAlfabetBoom(AlfabetBoom tree, const QString &rootText) = 0;
    // Refills the carriers list from CdInfo (VulTitelLijst).
    virtual void vulTitelLijst() = 0;
    // The main window's caption.
    virtual void setCaption(const QString &caption) = 0;
};

// Not owned; nullptr unregisters.
void setCatalogueWindow(CatalogueWindow *window);
CatalogueWindow *catalogueWindow();
