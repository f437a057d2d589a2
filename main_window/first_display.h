#pragma once
// The window's part of loading a catalogue, once OpenCatalogus has opened it
// and the language is chosen: the lists' columns, the first carrier, all
// texts, the lists, every edit mode left, the current page and the sorts.

class FRMKlanto;

void LoadCatalogueView(FRMKlanto &window);
