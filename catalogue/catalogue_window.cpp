/*
 * Keeps one registered window pointer: each set call replaces it, and the getter returns it as
 * stored.
 */
#include "catalogue/catalogue_window.h"

namespace {
CatalogueWindow *registered = nullptr;
}

void setCatalogueWindow(CatalogueWindow *window) { registered = window; }

CatalogueWindow *catalogueWindow() { return registered; }
