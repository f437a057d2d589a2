#pragma once
// The update buttons Upgrade(0) to Upgrade(3): each saves its page's editor
// through the path the page's own key or list uses, then leaves the modes.

class FRMKlanto;

void Upgrade_Click(FRMKlanto &w, int index);
